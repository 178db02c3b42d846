/*
 * Builds a keep-awake out of power assertions and keeps m_main, m_lid and m_scope in step with
 * what the system grants or later withdraws. hold() first releases, then tries the system
 * assertion (adding the lid's for LidClosed) and falls back to the display's. When the assertions
 * object reports a lost id, assertionLost() clears it, lowers the scope and emits changed().
 */
#include "awakehold.h"

#include "platform/powerassertions.h"

#include <QVariantMap>

using namespace KeepAwakeScope;

AwakeHold::AwakeHold(PowerAssertions &assertions, QString name, QObject *parent)
    : QObject(parent), m_assertions(assertions), m_name(std::move(name))
{
    connect(&m_assertions, &PowerAssertions::lost, this, &AwakeHold::assertionLost);
}

AwakeHold::~AwakeHold()
{
    release();
}

bool AwakeHold::take(const char *type, uint32_t &id)
{
    QVariantMap properties{{QStringLiteral("AssertType"), QString::fromLatin1(type)},
                           {QStringLiteral("AssertName"), m_name}};
    // Only a timed hold carries a timeout; an untimed one sends no such key.
    if (m_timeout)
        properties.insert(QStringLiteral("TimeoutSeconds"), *m_timeout);
    uint32_t made = 0;
    // A nonzero result is a refusal, and id is then left untouched.
    if (m_assertions.createAssertion(properties, made) != 0)
        return false;
    id = made;
    return true;
}

void AwakeHold::giveBack(uint32_t &id)
{
    // 0 means nothing is held, so a second call does nothing.
    if (id == 0)
        return;
    m_assertions.releaseAssertion(id);
    id = 0;
}

bool AwakeHold::hold(Scope scope, std::optional<int> timeoutSeconds)
{
    release();
    m_timeout = timeoutSeconds;
    // Screen never asks for the system assertion; LidClosed with the lid refused still returns
    // true, at System scope.
    if (scope != Screen && take(AssertionType::system, m_main)) {
        m_scope = System;
        if (scope == LidClosed && take(AssertionType::lid, m_lid))
            m_scope = LidClosed;
        return true;
    }
    if (take(AssertionType::display, m_main)) {
        m_scope = Screen;
        return true;
    }
    return false;
}

void AwakeHold::release()
{
    // The lid's goes first: never a lid held without the system.
    giveBack(m_lid);
    giveBack(m_main);
    m_scope = Screen;
}

void AwakeHold::assertionLost(uint32_t id)
{
    if (id == 0)
        return;
    if (id == m_lid) {
        m_lid = 0;
        m_scope = System;
    } else if (id == m_main) {
        m_main = 0;
        // Noted before the reset: only a lost system hold is replaced by the display's, and that
        // take is unchecked, so isHeld() may end false.
        const bool weaker = m_scope != Screen;
        giveBack(m_lid);
        m_scope = Screen;
        // The system would not stay awake: the screen, at least, may.
        if (weaker)
            take(AssertionType::display, m_main);
    } else {
        return;
    }
    emit changed();
}
