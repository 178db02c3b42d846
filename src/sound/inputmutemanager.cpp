/*
 * Reads and switches the mute state of the default input device and publishes it as isMuted and
 * isSupported. refresh and setMuted each look the device up again. Both prefer a settable mute
 * switch in the input scope and fall back on the scalar volume. setMuted's write is answered later
 * through muteAnswered. That method publishes the switch's value, or, when the switch refused,
 * mutes by setting the volume to 0 and unmutes to the level saved before.
 */
#include "inputmutemanager.h"

#include "audioproperties.h"

#include <QPointer>

using AudioProperties::address;

namespace {
// Every property here is addressed in the input scope on the main element.
AudioPropertyAddress input(uint32_t selector)
{
    return address(selector, Audio::scopeInput, Audio::elementMain);
}
} // namespace

InputMuteManager::InputMuteManager(AudioHardware &hw, QObject *parent) : QObject(parent), m_hw(hw) {}

std::optional<AudioObjectID> InputMuteManager::defaultInput()
{
    uint32_t device = 0;
    // Device 0 counts as no default input, the same as a failed read.
    if (AudioProperties::readU32(m_hw, Audio::systemObject, address(Audio::defaultInputDevice), &device) != 0
        || device == 0)
        return std::nullopt;
    return device;
}

bool InputMuteManager::available(AudioObjectID device, uint32_t selector)
{
    if (!m_hw.hasProperty(device, input(selector)))
        return false;
    bool settable = false;
    m_hw.isPropertySettable(device, input(selector), &settable); // only the flag counts
    return settable;
}

std::optional<bool> InputMuteManager::getMute(AudioObjectID device)
{
    if (!available(device, Audio::mute))
        return std::nullopt;
    uint32_t value = 0;
    if (AudioProperties::readU32(m_hw, device, input(Audio::mute), &value) != 0)
        return std::nullopt;
    return value != 0;
}

std::optional<float> InputMuteManager::getVolume(AudioObjectID device)
{
    if (!available(device, Audio::volumeScalar))
        return std::nullopt;
    float value = 0;
    if (AudioProperties::readF32(m_hw, device, input(Audio::volumeScalar), &value) != 0)
        return std::nullopt;
    return value;
}

// Sent without waiting: `done` gets whether the switch took it.
void InputMuteManager::setMute(AudioObjectID device, bool muted, std::function<void(bool)> done)
{
    if (!available(device, Audio::mute)) {
        // Answered at once, inside this call, so muteAnswered runs before setMuted returns and
        // takes the volume route.
        done(false);
        return;
    }
    AudioProperties::writeU32(m_hw, device, input(Audio::mute), muted ? 1 : 0,
                              [done](OSStatus status) { done(status == 0); });
}

void InputMuteManager::setVolume(AudioObjectID device, float value)
{
    if (available(device, Audio::volumeScalar))
        AudioProperties::writeF32(m_hw, device, input(Audio::volumeScalar), value);
}

void InputMuteManager::refresh()
{
    const auto device = defaultInput();
    if (!device) {
        publishSupported(false);
        return;
    }
    if (const auto muted = getMute(*device)) {
        publishSupported(true);
        publishMuted(*muted);
        return;
    }
    const auto volume = getVolume(*device);
    if (!volume) {
        publishSupported(false);
        return;
    }
    publishSupported(true);
    // Example: with no settable mute switch and a volume of 0.4, this publishes supported and not
    // muted; only exactly 0 reads as muted.
    publishMuted(*volume == 0.0f);
}

void InputMuteManager::setMuted(bool muted)
{
    const auto device = defaultInput();
    if (!device)
        return;
    QPointer<InputMuteManager> self(this);
    const AudioObjectID id = *device;
    // The id written to is captured, so the answer applies to that device even if the default
    // changed meanwhile; self is null if the manager is gone first.
    setMute(id, muted, [self, id, muted](bool written) {
        if (self)
            self->muteAnswered(id, muted, written);
    });
}

void InputMuteManager::muteAnswered(AudioObjectID device, bool muted, bool written)
{
    if (written) {
        publishMuted(muted);
        publishSupported(true);
        return;
    }
    if (muted) {
        // Saved only once: a second mute would otherwise save the 0 just written, and the saved
        // level stays after unmuting.
        if (!m_savedVolume)
            m_savedVolume = getVolume(device);
        setVolume(device, 0.0f);
        publishMuted(true);
    } else {
        // With nothing saved, unmuting goes to full volume, 1.0.
        setVolume(device, m_savedVolume.value_or(1.0f));
        publishMuted(false);
    }
    // Supported only while the device still gives a readable volume.
    publishSupported(getVolume(device).has_value());
}

void InputMuteManager::publishMuted(bool muted)
{
    m_isMuted = muted;
    emit isMutedChanged();
}

void InputMuteManager::publishSupported(bool supported)
{
    m_isSupported = supported;
    emit isSupportedChanged();
}
