/*
 * Declares the QML-facing input mute model. isMuted and isSupported are read-only and are set by
 * refresh and by the answer to setMuted. The private helpers hold the mute-switch and volume paths
 * that both share.
 */
#pragma once

#include "platform/audiohardware.h"

#include <QObject>
#include <functional>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Mutes the default input device: by its mute switch where it has one that
// can be set, else by turning its volume to 0 and back.
class InputMuteManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged)
    Q_PROPERTY(bool isSupported READ isSupported NOTIFY isSupportedChanged)

public:
    explicit InputMuteManager(AudioHardware &hw, QObject *parent = nullptr);

    bool isMuted() const { return m_isMuted; }
    bool isSupported() const { return m_isSupported; }
    // The volume kept by the first fallback mute; empty until then, or while that read keeps
    // failing.
    std::optional<float> savedVolume() const { return m_savedVolume; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setMuted(bool muted);

signals:
    void isMutedChanged();
    void isSupportedChanged();

private:
    std::optional<AudioObjectID> defaultInput();
    bool available(AudioObjectID device, uint32_t selector);
    std::optional<bool> getMute(AudioObjectID device);
    std::optional<float> getVolume(AudioObjectID device);
    void setMute(AudioObjectID device, bool muted, std::function<void(bool)> done);
    void setVolume(AudioObjectID device, float value);
    void muteAnswered(AudioObjectID device, bool muted, bool written);
    void publishMuted(bool muted);
    void publishSupported(bool supported);

    AudioHardware &m_hw;
    bool m_isMuted = false;
    // true until the first refresh or answer says otherwise.
    bool m_isSupported = true;
    std::optional<float> m_savedVolume;
};
