#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantMap>

class BusCall;
class BusService;
class InputMuteManager;
class KeepAwakeManager;
class KeyboardLockManager;
struct PlatformTexts;

// com.tavlo.Tavlo.Desk: keep-awake, the keyboard-cleaning lock and the
// microphone's mute, as the Desk tab has them.
class BusDesk : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavlo.Tavlo.Desk")
    Q_PROPERTY(QString KeepAwakeMode READ mode)
    Q_PROPERTY(QStringList KeepAwakeStatus READ statusLines)
    Q_PROPERTY(bool KeyboardLocked READ locked)
    Q_PROPERTY(bool MicrophoneMuted READ muted)

public:
    static inline const QString interfaceName = QStringLiteral("com.tavlo.Tavlo.Desk");

    BusDesk(BusService &service, KeepAwakeManager &keepAwake, KeyboardLockManager &keyboardLock,
            InputMuteManager &inputMute, const PlatformTexts &texts);

    QString mode() const;
    // The Keep Awake card's status lines, as it shows them now.
    QStringList statusLines() const;
    bool locked() const;
    bool muted() const;

public slots:
    // mode ("off", "thirtyMinutes", "oneHour", "twoHours", "indefinite"),
    // status (the card's lines), expires (ISO 8601, empty without an end),
    // auto (whether a trigger holds the computer awake).
    QVariantMap KeepAwake();
    QVariantMap SetKeepAwake(const QString &mode);
    // Locks the keyboard for cleaning; it unlocks by itself after two minutes.
    void LockKeyboard();
    // muted and supported (whether the default input can be muted).
    QVariantMap Microphone();
    QVariantMap SetMicrophoneMuted(bool muted);
    QVariantMap ToggleMicrophone();

private:
    QVariantMap keepAwakeState() const;
    QVariantMap microphoneState() const;
    void setMuted(const BusCall &call, bool muted);

    BusService &m_service;
    KeepAwakeManager &m_keepAwake;
    KeyboardLockManager &m_keyboardLock;
    InputMuteManager &m_inputMute;
    const PlatformTexts &m_texts;
};
