#pragma once

#include "platform/audiohardware.h"

// Typed reads and writes of single audio properties.
namespace AudioProperties {

inline AudioPropertyAddress address(uint32_t selector, uint32_t scope = Audio::scopeGlobal,
                                    uint32_t element = Audio::elementMain)
{
    return {selector, scope, element};
}

OSStatus readU32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, uint32_t *value);
OSStatus readF32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, float *value);
// Sent without waiting; `done`, when given, gets the answer.
void writeU32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, uint32_t value,
              AudioHardware::Done done = {});
void writeF32(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address, float value,
              AudioHardware::Done done = {});
// The text, or nothing on a failed read or a missing reference.
std::optional<QString> readString(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address);
// Status 0 and the flag set.
bool settable(AudioHardware &hw, AudioObjectID object, const AudioPropertyAddress &address);

// The default output device, 0 when it cannot be read.
AudioObjectID defaultOutput(AudioHardware &hw);

} // namespace AudioProperties
