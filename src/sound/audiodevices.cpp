/*
 * Reads devices from the audio hardware interface. allDeviceIDs() lists every object; the other
 * queries walk that list and read each device's UID, transport and output stream configuration.
 * enumerateOutputs() filters the list to playable, non-aggregate devices and sorts it with
 * sortOutputs().
 */
#include "audiodevices.h"

#include "audioproperties.h"

#include <QVector>
#include <algorithm>

using AudioProperties::address;

namespace AudioDevices {

std::optional<QList<AudioObjectID>> allDeviceIDs(AudioHardware &hw)
{
    const auto addr = address(Audio::devices);
    uint32_t size = 0;
    if (hw.getPropertyDataSize(Audio::systemObject, addr, &size) != 0)
        return std::nullopt;
    // Size first, then data: the slots come from the reported byte size, and the list is cut to
    // the bytes actually returned, in case the hardware returns fewer.
    QList<AudioObjectID> ids(size / sizeof(AudioObjectID), 0);
    uint32_t bytes = uint32_t(ids.size() * sizeof(AudioObjectID));
    if (hw.getPropertyData(Audio::systemObject, addr, &bytes, ids.data()) != 0)
        return std::nullopt;
    ids.resize(bytes / sizeof(AudioObjectID));
    return ids;
}

bool serverAnswers(AudioHardware &hw)
{
    uint32_t size = 0;
    // Only the not-running status means no server; any other error, or success, counts as an
    // answer.
    return hw.getPropertyDataSize(Audio::systemObject, address(Audio::devices), &size) != Audio::notRunning;
}

namespace {

// The channel count, or nothing when the configuration can't be read or is empty.
std::optional<int> channelCount(AudioHardware &hw, AudioObjectID device)
{
    const auto addr = address(Audio::streamConfiguration, Audio::scopeOutput);
    uint32_t size = 0;
    if (hw.getPropertyDataSize(device, addr, &size) != 0 || size == 0)
        return std::nullopt;
    QByteArray buffer(qsizetype(size), '\0');
    if (hw.getPropertyData(device, addr, &size, buffer.data()) != 0)
        return std::nullopt;
    // The configuration is a 32-bit buffer count followed by buffer descriptions. Data shorter
    // than the count gives 0 channels, not nothing.
    size = std::min(size, uint32_t(buffer.size()));
    if (size < sizeof(uint32_t))
        return 0;
    uint32_t count = 0;
    memcpy(&count, buffer.constData(), sizeof(count));
    // Only as many buffers as the data holds; counts are checked before they
    // are added, so junk can't overflow or make a device of millions of channels.
    const qsizetype fits = (qsizetype(size) - qsizetype(sizeof(uint32_t))) / qsizetype(sizeof(AudioBufferDescription));
    int channels = 0;
    for (qsizetype i = 0; i < std::min(qsizetype(count), fits); ++i) {
        AudioBufferDescription description;
        memcpy(&description, buffer.constData() + sizeof(uint32_t) + i * sizeof(AudioBufferDescription),
               sizeof(description));
        // Comparing against the room left, not the sum, keeps the total at most maxChannels
        // without overflowing; a larger total makes the device unreadable.
        if (description.numberChannels > uint32_t(Audio::maxChannels - channels))
            return std::nullopt;
        channels += int(description.numberChannels);
    }
    return channels;
}

uint32_t transport(AudioHardware &hw, AudioObjectID device)
{
    uint32_t type = 0;
    // The read's status is ignored: a failed read leaves type at 0.
    AudioProperties::readU32(hw, device, address(Audio::transportType), &type);
    return type;
}

} // namespace

int outputChannels(AudioHardware &hw, AudioObjectID device)
{
    return channelCount(hw, device).value_or(0);
}

QList<uint32_t> volumeElements(AudioHardware &hw, AudioObjectID device)
{
    // With two channels this gives the main element, then 1 and 2.
    QList<uint32_t> elements{Audio::elementMain};
    const int channels = outputChannels(hw, device);
    for (int c = 1; c <= channels; ++c)
        elements.append(uint32_t(c));
    return elements;
}

QString uid(AudioHardware &hw, AudioObjectID device)
{
    return AudioProperties::readString(hw, device, address(Audio::deviceUID)).value_or(QString());
}

void sortOutputs(QList<AudioOutput> &outputs)
{
    // Names are compared code point by code point after NFC, so composed and decomposed spellings
    // of the same text tie, and ties keep their enumeration order.
    std::stable_sort(outputs.begin(), outputs.end(), [](const AudioOutput &a, const AudioOutput &b) {
        if (a.isBuiltIn != b.isBuiltIn)
            return a.isBuiltIn;
        const QList<uint> x = a.name.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> y = b.name.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    });
}

QList<AudioOutput> enumerateOutputs(AudioHardware &hw, const QString &excludedPrefix)
{
    const auto ids = allDeviceIDs(hw);
    if (!ids)
        return {};
    QList<AudioOutput> outputs;
    for (AudioObjectID id : *ids) {
        const auto channels = channelCount(hw, id);
        // An output must have a readable configuration with at least one channel, a non-empty UID
        // outside the excluded prefix, and a non-aggregate transport. A missing name falls back to
        // "Unknown".
        if (!channels || *channels <= 0)
            continue;
        const QString deviceUid = uid(hw, id);
        if (deviceUid.isEmpty() || deviceUid.startsWith(excludedPrefix))
            continue;
        const uint32_t type = transport(hw, id);
        if (type == Audio::transportAggregate)
            continue;
        const QString name = AudioProperties::readString(hw, id, address(Audio::name)).value_or(QStringLiteral("Unknown"));
        outputs.append({id, deviceUid, name, type == Audio::transportBuiltIn});
    }
    sortOutputs(outputs);
    return outputs;
}

std::optional<AudioObjectID> deviceID(AudioHardware &hw, const QString &target)
{
    const auto ids = allDeviceIDs(hw);
    if (!ids)
        return std::nullopt;
    for (AudioObjectID id : *ids) {
        if (uid(hw, id) == target)
            return id;
    }
    return std::nullopt;
}

std::optional<AudioObjectID> builtInOutputID(AudioHardware &hw)
{
    const auto ids = allDeviceIDs(hw);
    if (!ids)
        return std::nullopt;
    for (AudioObjectID id : *ids) {
        // The first built-in device with output channels, in hardware order.
        if (outputChannels(hw, id) > 0 && transport(hw, id) == Audio::transportBuiltIn)
            return id;
    }
    return std::nullopt;
}

} // namespace AudioDevices
