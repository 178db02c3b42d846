/*
 * Thin typed wrappers over AudioHardware. Each read passes the byte size of its type and hands
 * back the call's status unchanged. Each write goes out with a completion that defaults to doing
 * nothing. settable and defaultOutput fold the status and the result into one value.
 */
#include "audioproperties.h"

namespace AudioProperties {

OSStatus readU32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, uint32_t *value)
{
    uint32_t size = sizeof(uint32_t);
    // size goes in as the capacity of the value buffer, and a status of 0 is what callers treat as
    // success.
    return hw.getPropertyData(object, address, &size, value);
}

OSStatus readF32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, float *value)
{
    uint32_t size = sizeof(float);
    return hw.getPropertyData(object, address, &size, value);
}

void writeU32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, uint32_t value,
              AudioHardware::Done done)
{
    // An empty done is swapped for a no-op, so setPropertyData is always handed a callable.
    hw.setPropertyData(object, address, sizeof(value), &value, done ? std::move(done) : [](OSStatus) {});
}

void writeF32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, float value,
              AudioHardware::Done done)
{
    hw.setPropertyData(object, address, sizeof(value), &value, done ? std::move(done) : [](OSStatus) {});
}

std::optional<QString> readString(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address)
{
    std::optional<QString> value;
    if (hw.getPropertyString(object, address, &value) != 0)
        return std::nullopt;
    return value;
}

bool settable(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address)
{
    // A nonzero status gives false whatever the flag holds; the flag starts false for a call that
    // leaves it untouched.
    bool flag = false;
    return hw.isPropertySettable(object, address, &flag) == 0 && flag;
}

AudioObjectID defaultOutput(AudioHardware &hw)
{
    uint32_t device = 0;
    readU32(hw, Audio::systemObject, address(Audio::defaultOutputDevice), &device);
    return device;
}

} // namespace AudioProperties
