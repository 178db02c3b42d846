/*
 * Declares the Desk bus facet. Its public methods are the calls the interface makes, and its
 * private helpers build the state maps that several calls and properties() share.
 */
#pragma once

#include "busfacet.h"

#include <QStringList>
#include <QVariantMap>

class InputMuteManager;
class KeepAwakeManager;
class KeyboardLockManager;
struct PlatformTexts;

// com.tavlo.Tavlo.Desk (interfaces/com.tavlo.Tavlo.Desk.xml): keep-awake,
// the keyboard-cleaning lock and the microphone's mute.
class BusDesk : public BusFacet
{
public:
    BusDesk(BusObject &object, KeepAwakeManager &keepAwake, KeyboardLockManager &keyboardLock,
            InputMuteManager &inputMute, const PlatformTexts &texts);

    QVariantMap properties() const;

    QVariantMap KeepAwake();
    QVariantMap SetKeepAwake(const QString &mode);
    void LockKeyboard();
    QVariantMap Microphone();
    QVariantMap SetMicrophoneMuted(bool muted);
    QVariantMap ToggleMicrophone();

private:
    QString mode() const;
    // The Keep Awake card's status lines, as it shows them now.
    QStringList statusLines() const;
    QVariantMap keepAwakeState() const;
    QVariantMap microphoneState() const;
    // Replies or fails on call itself, possibly after the calling method has returned, once the
    // mute settles or a timeout ends.
    void setMuted(const BusCall &call, bool muted);

    KeepAwakeManager &m_keepAwake;
    KeyboardLockManager &m_keyboardLock;
    InputMuteManager &m_inputMute;
    const PlatformTexts &m_texts;
};
