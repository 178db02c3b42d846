#pragma once

#include <QObject>
#include <QVariantMap>
#include <cstdint>

// Assertions that keep the display from sleeping while idle.
class PowerAssertions : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Properties: "AssertType", "AssertName", optionally "TimeoutSeconds".
    // 0 means the assertion holds and id is filled in; anything else means
    // none was created.
    virtual int createAssertion(const QVariantMap &properties, uint32_t &id) = 0;
    virtual void releaseAssertion(uint32_t id) = 0;

signals:
    // A created assertion turned out to hold nothing (every service that was
    // asked refused it or gave no answer in time). Its id is forgotten and
    // needs no release.
    void lost(uint32_t id);
};
