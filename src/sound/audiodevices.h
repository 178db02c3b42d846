#pragma once

#include "audiooutput.h"

#include <QList>
#include <optional>

// Queries over the audio devices. Nothing is cached: every call asks the
// hardware again.
namespace AudioDevices {

std::optional<QList<AudioObjectID>> allDeviceIDs(AudioHardware &hw);
// Whether a sound server answers: even one that refuses the device list
// does, a backend with none says it is not running.
bool serverAnswers(AudioHardware &hw);
// The output devices, built-in first, then by name; devices whose UID starts
// with `excludedPrefix` and aggregate devices are left out.
QList<AudioOutput> enumerateOutputs(AudioHardware &hw, const QString &excludedPrefix);
int outputChannels(AudioHardware &hw, AudioObjectID device);
// The main element, then every output channel.
QList<uint32_t> volumeElements(AudioHardware &hw, AudioObjectID device);
QString uid(AudioHardware &hw, AudioObjectID device);
std::optional<AudioObjectID> deviceID(AudioHardware &hw, const QString &uid);
std::optional<AudioObjectID> builtInOutputID(AudioHardware &hw);

// Built-in first, then names compared by Unicode scalar values after NFC;
// stable. Exposed for the tests.
void sortOutputs(QList<AudioOutput> &outputs);

} // namespace AudioDevices
