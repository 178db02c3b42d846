// The property model over the mirror: what each audio property reads and
// writes on the server (see the table in pulseaudio.h).
#include "pulseaudio.h"
#include "pulseaudiointernal.h"

#include <cmath>
#include <cstring>

using namespace PulseInternal;

namespace {

pa_volume_t volumeOf(float value)
{
    return pa_volume_t(std::lround(double(std::clamp(value, 0.0f, 1.0f)) * double(PA_VOLUME_NORM)));
}

} // namespace

float PulseAudio::scalarOf(pa_volume_t volume)
{
    // Levels above normal (amplified) read as full.
    if (volume >= PA_VOLUME_NORM)
        return 1.0f;
    const double exact = double(volume) / double(PA_VOLUME_NORM);
    // A whole percent set by a mixer lands within one step of the server's
    // scale (37% is 24248, 0.36999): it reads as that percent, not one less.
    const double percent = std::round(exact * 100.0);
    // Worked: 24248 / 65536 is 0.36999; the nearest percent is 37, whose exact step is 24248.32,
    // less than one step away, so it reads as 37%.
    if (std::abs(double(volume) - percent * double(PA_VOLUME_NORM) / 100.0) < 1.0) {
        float level = float(percent / 100.0);
        // float(0.37) may sit just below 0.37; the level is raised one float step at a time until
        // level * 100 is no longer below the percent.
        while (double(level) * 100.0 < percent)
            level = std::nextafter(level, 2.0f);
        return level;
    }
    // Values that are no whole percent read as the exact ratio.
    return float(exact);
}

uint32_t PulseAudio::transportFor(const QString &driver, const QString &name, pa_proplist *properties)
{
    // Checks run in order and the first match wins. Worked: a PCI sink described as HDMI with no
    // form factor is not built in, and unless its driver names null it reads as 0.
    const QString bus = propertyOf(properties, PA_PROP_DEVICE_BUS);
    const QString formFactor = propertyOf(properties, PA_PROP_DEVICE_FORM_FACTOR);
    const QString description = propertyOf(properties, PA_PROP_DEVICE_DESCRIPTION);
    // PulseAudio's combined sinks by their driver; PipeWire's (its pulse
    // server's module and its own combine-stream) by their node group.
    if (driver.contains(QLatin1String("combine"))
        || propertyOf(properties, "node.group").startsWith(QLatin1String("combine-")))
        return Audio::transportAggregate;
    if (bus == QLatin1String("bluetooth") || name.startsWith(QLatin1String("bluez")))
        return Audio::transportBluetooth;
    if (bus == QLatin1String("usb"))
        return Audio::transportUSB;
    if (formFactor == QLatin1String("internal"))
        return Audio::transportBuiltIn;
    const bool display = description.contains(QLatin1String("HDMI")) || description.contains(QLatin1String("DisplayPort"));
    if ((bus == QLatin1String("pci") || bus == QLatin1String("platform")) && !display)
        return Audio::transportBuiltIn;
    if (driver.contains(QLatin1String("null")))
        return Audio::transportVirtual;
    return 0;
}

OSStatus PulseAudio::getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size)
{
    if (object == Audio::systemObject) {
        // For the system object only the device list has a size that varies; each default is one
        // 4-byte ID and any other selector is unknown.
        if (address.selector != Audio::devices)
            return address.selector == Audio::defaultOutputDevice || address.selector == Audio::defaultInputDevice
                       ? (*size = 4, 0)
                       : Audio::unknownProperty;
        // The size is the mirror's now; if devices come before the read, getPropertyData copies
        // only what fits.
        QMutexLocker locker(&m_lock);
        // Until the mirror holds a server's state, no server has answered.
        if (!m_synced)
            return Audio::notRunning;
        *size = uint32_t(m_devices.size() * sizeof(AudioObjectID));
        return 0;
    }
    const auto d = device(object);
    if (!d)
        return Audio::badObject;
    if (address.selector == Audio::streamConfiguration) {
        // For a sink only scope output has a buffer, for a source every scope but output; without
        // one the answer is just the 4-byte count.
        const bool has = d->isSink == (address.scope == Audio::scopeOutput);
        *size = uint32_t(sizeof(uint32_t) + (has ? sizeof(AudioBufferDescription) : 0));
        return 0;
    }
    *size = 4;
    return 0;
}

OSStatus PulseAudio::getPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size,
                                     void *data)
{
    auto put = [&](const void *bytes, uint32_t length) { return Audio::copyOut(bytes, length, size, data); };
    if (object == Audio::systemObject) {
        QMutexLocker locker(&m_lock);
        if (address.selector == Audio::devices) {
            if (!m_synced)
                return Audio::notRunning;
            const QList<AudioObjectID> ids = m_devices.keys(); // in the order they appeared
            // Rounded down to whole IDs and capped at the caller's buffer: with three devices and
            // a size of 10, two IDs are copied and the size becomes 8.
            const auto length = uint32_t(std::min<qsizetype>(ids.size() * 4, *size / 4 * 4));
            if (length > 0)
                memcpy(data, ids.constData(), length);
            *size = length;
            return 0;
        }
        if (address.selector == Audio::defaultOutputDevice || address.selector == Audio::defaultInputDevice) {
            const bool output = address.selector == Audio::defaultOutputDevice;
            // Defaults are kept by name; the ID is found by scanning devices of the right kind, so
            // a default not in the mirror, such as a sink's monitor that onSource skips, reads as
            // unknownProperty.
            const QString &name = output ? m_defaultSink : m_defaultSource;
            for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
                if (it->isSink == output && it->name == name) {
                    const AudioObjectID id = it.key();
                    return put(&id, 4);
                }
            }
            return Audio::unknownProperty;
        }
        return Audio::unknownProperty;
    }
    const auto d = device(object);
    if (!d)
        return Audio::badObject;
    switch (address.selector) {
    case Audio::streamConfiguration: {
        const bool has = d->isSink == (address.scope == Audio::scopeOutput);
        const uint32_t channels = channelsOf(*d);
        // Worked: a stereo sink read in output scope gives {1, 2, 4096} in 12 bytes; read in input
        // scope it gives only the count 0.
        uint32_t bytes[3] = {has ? 1u : 0u, channels, channels * 4u * 512u};
        return put(bytes, has ? 12 : 4);
    }
    case Audio::transportType:
        return put(&d->transport, 4);
    case Audio::volumeScalar: {
        // A sink takes element 0 for the whole level and 1..channels for one channel each; a
        // source takes only element 0 in input scope.
        const bool right = d->isSink ? address.scope == Audio::scopeOutput
                                     : address.scope == Audio::scopeInput && address.element == 0;
        // Checking element against the channel count keeps values[element - 1] in range: stereo
        // admits 0, 1 and 2.
        if (!right || channelsOf(*d) == 0 || address.element > channelsOf(*d))
            return Audio::unknownProperty;
        // The whole level reads as the loudest channel.
        const float v = address.element == 0 ? scalarOf(pa_cvolume_max(&d->volume))
                                              : scalarOf(d->volume.values[address.element - 1]);
        return put(&v, 4);
    }
    case Audio::mute: {
        // Mute is read only on a source's master element in input scope.
        if (d->isSink || address.scope != Audio::scopeInput || address.element != 0)
            return Audio::unknownProperty;
        const uint32_t v = d->mute ? 1 : 0;
        return put(&v, 4);
    }
    }
    return Audio::unknownProperty;
}

OSStatus PulseAudio::getPropertyString(AudioObjectID object, const AudioPropertyAddress &address,
                                       std::optional<QString> *value)
{
    const auto d = device(object);
    if (!d)
        return Audio::badObject;
    if (address.selector == Audio::deviceUID) {
        *value = d->name;
        return 0;
    }
    if (address.selector == Audio::name) {
        // An empty description reads as no name at all rather than an empty one.
        if (d->description.isEmpty())
            value->reset();
        else
            *value = d->description;
        return 0;
    }
    return Audio::unknownProperty;
}

bool PulseAudio::hasProperty(AudioObjectID object, const AudioPropertyAddress &address)
{
    const auto d = device(object);
    // Only volume and mute can answer true; isPropertySettable and setPropertyData rely on this to
    // limit writes to them.
    if (!d)
        return false;
    // A device without a valid volume (no channels) has none to read or set.
    if (address.selector == Audio::volumeScalar)
        return channelsOf(*d) > 0
               && (d->isSink ? address.scope == Audio::scopeOutput && address.element <= channelsOf(*d)
                             : address.scope == Audio::scopeInput && address.element == 0);
    if (address.selector == Audio::mute)
        return !d->isSink && address.scope == Audio::scopeInput && address.element == 0;
    return false;
}

OSStatus PulseAudio::isPropertySettable(AudioObjectID object, const AudioPropertyAddress &address, bool *settable)
{
    // On the system object only the two defaults can be set.
    if (object == Audio::systemObject) {
        *settable = address.selector == Audio::defaultOutputDevice || address.selector == Audio::defaultInputDevice;
        return 0;
    }
    if (!device(object))
        return Audio::badObject;
    // Every property hasProperty admits is settable.
    if (!hasProperty(object, address))
        return Audio::unknownProperty;
    *settable = true;
    return 0;
}

void PulseAudio::setPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size,
                                 const void *data, Done done)
{
    auto reply = [this, done](OSStatus status) { post([done, status] { done(status); }); };
    // Every value written is 4 bytes: an ID for a default, a float for a volume, a flag for mute;
    // memcpy reads them without assuming alignment.
    if (size != 4)
        return reply(Audio::badSize);
    uint32_t u = 0;
    float f = 0;
    memcpy(&u, data, 4);
    memcpy(&f, data, 4);

    if (object == Audio::systemObject) {
        const bool output = address.selector == Audio::defaultOutputDevice;
        if (!output && address.selector != Audio::defaultInputDevice)
            return reply(Audio::unknownProperty);
        // The new default must be a device of the mirror of the matching kind.
        const auto d = device(u);
        if (!d || d->isSink != output)
            return reply(Audio::badObject);
        const QByteArray name = d->name.toUtf8();
        pa_threaded_mainloop_lock(m_loop);
        QString before;
        {
            // Reads see the new default at once; a refusal reads the server's again.
            QMutexLocker locker(&m_lock);
            QString &current = output ? m_defaultSink : m_defaultSource;
            before = current;
            current = d->name;
        }
        send(
            [&](pa_context *c, void *request) {
                return output ? pa_context_set_default_sink(c, name.constData(), onSuccess, request)
                              : pa_context_set_default_source(c, name.constData(), onSuccess, request);
            },
            [this, reply](OSStatus status, uint32_t) {
                // The server's defaults are read again only while connected; otherwise the new
                // name stays until the next server event.
                if (status != 0 && m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
                    pa_operation_unref(pa_context_get_server_info(m_context, &PulseAudio::onServer, this));
                reply(status);
            });
        pa_threaded_mainloop_unlock(m_loop);
        return;
    }

    const auto d = device(object);
    if (!d)
        return reply(Audio::badObject);
    if (!hasProperty(object, address))
        return reply(Audio::unknownProperty);

    // The new level is built on a copy of the mirror's volume.
    pa_cvolume volume = d->volume;
    if (address.selector == Audio::volumeScalar) {
        // libpulse aborts on a volume of no channels; hasProperty keeps such
        // devices out, and this makes sure.
        if (!pa_cvolume_valid(&volume) || address.element > volume.channels)
            return reply(Audio::unsupported);
        // NaN counts as full volume.
        const pa_volume_t target = volumeOf(std::isnan(f) ? 1.0f : f);
        if (address.element == 0) {
            // Scaling keeps the channels' ratios to the loudest, so {65536, 32768} at 0.5 gives
            // {32768, 16384}; with every channel at 0 that would stay 0, so each channel is set to
            // the target instead.
            if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED)
                pa_cvolume_set(&volume, volume.channels, target);
            else
                pa_cvolume_scale(&volume, target);
        } else {
            // One channel is set and the others keep their levels.
            volume.values[address.element - 1] = target;
        }
    }

    pa_threaded_mainloop_lock(m_loop);
    {
        // Reads see the new level at once; a refusal reads the device again.
        QMutexLocker locker(&m_lock);
        // The device may have gone since device() was read; then only the request is sent.
        if (auto it = m_devices.find(object); it != m_devices.end()) {
            if (address.selector == Audio::mute)
                it->mute = u != 0;
            else
                it->volume = volume;
        }
    }
    // The record as it was before the write goes to the answer, so a refusal can reread the device
    // by its index.
    const Device current = *d;
    send(
        [&](pa_context *c, void *request) -> pa_operation * {
            // hasProperty admits mute only on sources, so only a source mute is sent.
            if (address.selector == Audio::mute)
                return pa_context_set_source_mute_by_index(c, current.index, u != 0, onSuccess, request);
            return current.isSink ? pa_context_set_sink_volume_by_index(c, current.index, &volume, onSuccess, request)
                                  : pa_context_set_source_volume_by_index(c, current.index, &volume, onSuccess, request);
        },
        [this, reply, current](OSStatus status, uint32_t) {
            if (status != 0)
                resync(current);
            reply(status);
        });
    pa_threaded_mainloop_unlock(m_loop);
}
