#pragma once

#include <QObject>
#include <QVariantMap>
#include <cstdint>

// The kinds of assertion ("AssertType"), from the weakest to the strongest.
namespace AssertionType {
// The display does not sleep for idleness (nor the computer with it).
inline constexpr char display[] = "PreventUserIdleDisplaySleep";
// The computer does not sleep for idleness; the display may blank and lock.
inline constexpr char system[] = "PreventUserIdleSystemSleep";
// Closing the lid does not put the computer to sleep. Held beside a system
// assertion, never alone.
inline constexpr char lid[] = "PreventLidSleep";
} // namespace AssertionType

// Assertions that keep the display or the computer from sleeping.
class PowerAssertions : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Properties: "AssertType" (one of AssertionType), "AssertName",
    // optionally "TimeoutSeconds". 0 means the assertion holds and id is
    // filled in; anything else means none was created.
    virtual int createAssertion(const QVariantMap &properties, uint32_t &id) = 0;
    virtual void releaseAssertion(uint32_t id) = 0;
    // Whether this computer has a lid, so that a lid assertion means something.
    virtual bool hasLid() const = 0;

signals:
    // A created assertion turned out to hold nothing (every service that was
    // asked refused it or gave no answer in time). Its id is forgotten and
    // needs no release.
    void lost(uint32_t id);
    // hasLid() learnt a different answer.
    void hasLidChanged();
};
