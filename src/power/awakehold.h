#pragma once

#include "keepawakescope.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class PowerAssertions;

// One keep-awake of a scope, made of power assertions: the display's for
// Screen, the system's for System, the system's and the lid's for LidClosed.
// What the system refuses falls back to the strongest weaker scope it grants.
class AwakeHold : public QObject
{
    Q_OBJECT
public:
    using Scope = KeepAwakeScope::Scope;

    // name: the "AssertName" of its assertions.
    AwakeHold(PowerAssertions &assertions, QString name, QObject *parent = nullptr);
    ~AwakeHold() override;

    // Releases what is held, then holds scope or the strongest weaker one
    // granted. False when not even the screen's assertion was created.
    bool hold(Scope scope, std::optional<int> timeoutSeconds = std::nullopt);
    void release();

    bool isHeld() const { return m_main != 0; }
    // What holds now; Screen while nothing does.
    Scope scope() const { return m_scope; }
    // The assertion that holds the display or the system; 0 for none.
    uint32_t id() const { return m_main; }

signals:
    // An assertion was refused after it was made: what holds now is weaker
    // (scope()), or nothing holds any more (isHeld() is false).
    void changed();

private:
    bool take(const char *type, uint32_t &id);
    void assertionLost(uint32_t id);
    void giveBack(uint32_t &id);

    PowerAssertions &m_assertions;
    QString m_name;
    std::optional<int> m_timeout;
    uint32_t m_main = 0;
    uint32_t m_lid = 0;
    Scope m_scope = KeepAwakeScope::Screen;
};
