#include "keyboardlockmanager.h"

#include "platform/alerts.h"
#include "platform/clock.h"
#include "platform/keyboardtap.h"
#include "platform/logging.h"
#include "platform/platformtexts.h"
#include "platform/sessionevents.h"
#include "unlockpanel.h"

using namespace std::chrono_literals;

KeyboardLockManager::KeyboardLockManager(KeyboardTapService &taps, Alerts &alerts, Clock &clock,
                                         const PlatformTexts &texts, SessionEvents &session, QObject *parent)
    : QObject(parent), m_taps(taps), m_alerts(alerts), m_clock(clock), m_texts(texts)
{
    // A screen locker that finds the keyboard grabbed can't lock the session.
    connect(&session, &SessionEvents::lockingOrSleeping, this, [this] {
        if (m_isLocked)
            unlock();
    });
}

KeyboardLockManager::~KeyboardLockManager()
{
    unlock();
}

void KeyboardLockManager::lock()
{
    if (!m_taps.accessibilityTrusted()) {
        requestAccessibility();
        return;
    }
    if (const std::optional<KeyboardTap::Failure> failure = createTap()) {
        qCInfo(lcDesk) << "the keyboard could not be locked:" << int(*failure);
        m_alerts.runModal({QStringLiteral("Couldn't lock the keyboard."), failureText(*failure), {}});
        return;
    }
    publishLocked(true);
    showPanel();
    scheduleAutoUnlock();
}

void KeyboardLockManager::unlock()
{
    if (m_tapPort) {
        m_tapPort->enable(false);
        m_tapPort->invalidate();
        // A tap that reports itself switched off from inside its own
        // notification is deleted once that notification is done.
        m_tapPort.release()->deleteLater();
    }
    if (m_autoUnlock) {
        m_autoUnlock->stop();
        m_autoUnlock.release()->deleteLater();
    }
    if (m_panel)
        m_panel->hide();
    publishLocked(false);
}

std::optional<KeyboardTap::Failure> KeyboardLockManager::createTap()
{
    std::unique_ptr<KeyboardTap> tap = m_taps.createTap();
    if (!tap)
        return KeyboardTap::Failure::Unknown;
    connect(tap.get(), &KeyboardTap::disabledBySystem, this, &KeyboardLockManager::tapDisabled);
    // On X11 the grab is the tap: one already held elsewhere refuses it here.
    if (!tap->enable(true)) {
        const KeyboardTap::Failure failure = tap->failure();
        tap->invalidate();
        return failure;
    }
    m_tapPort = std::move(tap);
    return std::nullopt;
}

const QString &KeyboardLockManager::failureText(KeyboardTap::Failure failure) const
{
    switch (failure) {
    case KeyboardTap::Failure::NoKeyboard:
        return m_texts.keyboardTapNoKeyboard;
    case KeyboardTap::Failure::HeldElsewhere:
        return m_texts.keyboardTapHeldElsewhere;
    case KeyboardTap::Failure::NoAccess:
    case KeyboardTap::Failure::Unknown:
        break;
    }
    return m_texts.keyboardTapFailure;
}

void KeyboardLockManager::requestAccessibility()
{
    m_taps.promptForAccessibility();
    m_alerts.runModal({QStringLiteral("Enable Accessibility to lock the keyboard."), m_texts.accessibilityInstruction, {}});
}

void KeyboardLockManager::showPanel()
{
    if (!m_panel) {
        m_panel = std::make_unique<UnlockPanel>(autoUnlockSeconds);
        connect(m_panel.get(), &UnlockPanel::unlockPressed, this, &KeyboardLockManager::unlockPressed);
        m_panel->center();
    }
    m_panel->orderFrontRegardless();
}

void KeyboardLockManager::scheduleAutoUnlock()
{
    m_autoUnlock = m_clock.createTimer();
    // The timer belongs to this manager and dies with it or with the lock it
    // was made for, so an old one can never end a later lock.
    connect(m_autoUnlock.get(), &Timer::fired, this, &KeyboardLockManager::unlock);
    m_autoUnlock->start(std::chrono::seconds(autoUnlockSeconds), false, 1s);
}

void KeyboardLockManager::unlockPressed()
{
    unlock();
}

void KeyboardLockManager::tapDisabled()
{
    // Switching it straight back on is what keeps the lock in force. When
    // that fails (another program took the keyboard), the keys get through:
    // say so by unlocking rather than showing a lock that holds nothing.
    if (m_tapPort && m_isLocked && !m_tapPort->enable(true)) {
        qCInfo(lcDesk) << "the keyboard lock was taken over by another program";
        unlock();
    }
}

void KeyboardLockManager::publishLocked(bool locked)
{
    m_isLocked = locked;
    emit isLockedChanged();
}
