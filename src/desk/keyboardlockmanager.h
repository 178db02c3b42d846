#pragma once

#include "platform/keyboardtap.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class Alerts;
class Clock;
class KeyboardTapService;
class SessionEvents;
class Timer;
class UnlockPanel;
struct PlatformTexts;

// The keyboard-cleaning lock: swallows every key until the floating panel's
// button is pressed or two minutes have passed. It also ends when the session
// is about to lock or sleep, so that the screen locker can take the keyboard.
class KeyboardLockManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)

public:
    static constexpr int autoUnlockSeconds = 120;

    KeyboardLockManager(KeyboardTapService &taps, Alerts &alerts, Clock &clock, const PlatformTexts &texts,
                        SessionEvents &session, QObject *parent = nullptr);
    ~KeyboardLockManager() override;

    bool isLocked() const { return m_isLocked; }

    Q_INVOKABLE void lock();
    // Safe to call when not locked; always publishes isLocked.
    Q_INVOKABLE void unlock();

    // The floating panel once the first lock has built it.
    UnlockPanel *panel() const { return m_panel.get(); }

signals:
    void isLockedChanged();

private:
    // Nothing when the tap is in force, else why it is not.
    std::optional<KeyboardTap::Failure> createTap();
    const QString &failureText(KeyboardTap::Failure failure) const;
    void requestAccessibility();
    void showPanel();
    void scheduleAutoUnlock();
    void unlockPressed();
    void tapDisabled();
    void publishLocked(bool locked);

    KeyboardTapService &m_taps;
    Alerts &m_alerts;
    Clock &m_clock;
    const PlatformTexts &m_texts;
    bool m_isLocked = false;
    std::unique_ptr<KeyboardTap> m_tapPort;
    std::unique_ptr<UnlockPanel> m_panel;
    std::unique_ptr<Timer> m_autoUnlock;
};
