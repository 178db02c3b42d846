/*
 * Keeps the simulated hardware in plain lists and answers property reads and writes from them.
 * Every entry point first asks the fault hook, so a test can fail any call before it has an
 * effect. Reads go straight to the devices. Writes, creations and destructions are logged in calls
 * when they are sent. Each is then wrapped in a request that answer() runs at once, or queues
 * while holdAnswers is set, so its effect and its callback arrive together. Writes that succeed
 * are also logged in writes.
 */
#include "simaudio.h"

#include <cstring>

SimAudio::Device &SimAudio::addOutput(const QString &uid, const QString &name, uint32_t transport, uint32_t channels,
                                      float volume)
{
    Device d;
    // Ids count up from m_nextID, starting at 100, and are not reused after a device is destroyed.
    d.id = m_nextID++;
    d.uid = uid;
    d.name = name;
    d.transport = transport;
    d.outputStreams = {channels};
    // Element 0 is the main volume and elements 1 to channels are the per-channel volumes, all at
    // the same starting level.
    d.outputVolume.insert(0, Control{volume});
    for (uint32_t c = 1; c <= channels; ++c)
        d.outputVolume.insert(c, Control{volume});
    devices.append(d);
    // The reference points into devices and stays valid only until that list next changes.
    return devices.last();
}

SimAudio::Device &SimAudio::addInput(const QString &uid, const QString &name, uint32_t transport)
{
    Device d;
    d.id = m_nextID++;
    d.uid = uid;
    d.name = name;
    d.transport = transport;
    // The device gets one mono input stream, volume 0.7 and mute off. It has no output volume
    // elements, so output-scope volume reads on it fail.
    d.inputStreams = {1};
    d.inputVolume = Control{0.7f};
    d.inputMute = Control{0.0f};
    devices.append(d);
    return devices.last();
}

SimAudio::Device *SimAudio::find(AudioObjectID id)
{
    for (Device &d : devices) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

SimAudio::Device *SimAudio::findUID(const QString &uid)
{
    for (Device &d : devices) {
        if (d.uid == uid)
            return &d;
    }
    return nullptr;
}

OSStatus SimAudio::failure(Op op, AudioObjectID object, const AudioPropertyAddress &address) const
{
    return fault ? fault(op, object, address) : 0;
}

SimAudio::Control *SimAudio::control(AudioObjectID object, const AudioPropertyAddress &a)
{
    Device *d = find(object);
    if (!d)
        return nullptr;
    // Output volume is looked up by element. Input volume and mute exist only on the main element
    // of the input scope. Any other combination, output mute for one, has no control.
    if (a.selector == Audio::volumeScalar && a.scope == Audio::scopeOutput) {
        auto it = d->outputVolume.find(a.element);
        return it == d->outputVolume.end() ? nullptr : &*it;
    }
    if (a.element != Audio::elementMain || a.scope != Audio::scopeInput)
        return nullptr;
    if (a.selector == Audio::volumeScalar && d->inputVolume)
        return &*d->inputVolume;
    if (a.selector == Audio::mute && d->inputMute)
        return &*d->inputMute;
    return nullptr;
}

QByteArray SimAudio::streamData(const Device &d, uint32_t scope) const
{
    const QList<uint32_t> &streams = scope == Audio::scopeInput ? d.inputStreams : d.outputStreams;
    QByteArray data;
    const auto count = uint32_t(streams.size());
    data.append(reinterpret_cast<const char *>(&count), sizeof(count));
    for (uint32_t channels : streams) {
        // The data is a 32-bit stream count followed by one description per stream. Each buffer is
        // sized for 512 frames of 4-byte samples, so a two-channel stream gives {2, 4096}.
        const AudioBufferDescription b{channels, channels * 4 * 512};
        data.append(reinterpret_cast<const char *>(&b), sizeof(b));
    }
    return data;
}

OSStatus SimAudio::getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress &a, uint32_t *size)
{
    if (const OSStatus s = failure(Op::GetSize, object, a))
        return s;
    if (object == Audio::systemObject && a.selector == Audio::devices) {
        *size = uint32_t(devices.size() * sizeof(AudioObjectID));
        return 0;
    }
    // For an existing device, stream configuration reports the size of the stream data. Every
    // other property reports 4 bytes, even one that getPropertyData refuses.
    Device *d = find(object);
    if (!d)
        return Audio::badObject;
    if (a.selector == Audio::streamConfiguration) {
        if (d->streamsUnreadable)
            return Audio::unknownProperty;
        *size = uint32_t(streamData(*d, a.scope).size());
        return 0;
    }
    *size = 4;
    return 0;
}

OSStatus SimAudio::getPropertyData(AudioObjectID object, const AudioPropertyAddress &a, uint32_t *size, void *data)
{
    if (const OSStatus s = failure(Op::Get, object, a))
        return s;
    auto put = [&](const void *bytes, uint32_t length) { return Audio::copyOut(bytes, length, size, data); };
    if (object == Audio::systemObject) {
        if (a.selector == Audio::devices) {
            QList<AudioObjectID> ids;
            for (const Device &d : std::as_const(devices))
                ids.append(d.id);
            // Only whole ids that fit the caller's buffer are copied, and *size is set to the
            // bytes written. With three devices and *size 10, the length is min(12, 8) = 8, which
            // is two ids.
            const auto length = uint32_t(std::min<qsizetype>(ids.size() * 4, *size / 4 * 4));
            if (length > 0)
                memcpy(data, ids.constData(), length);
            *size = length;
            return 0;
        }
        if (a.selector == Audio::defaultOutputDevice)
            return put(&defaultOutput, 4);
        if (a.selector == Audio::defaultInputDevice)
            return put(&defaultInput, 4);
        return Audio::unknownProperty;
    }
    Device *d = find(object);
    if (!d)
        return Audio::badObject;
    switch (a.selector) {
    case Audio::streamConfiguration: {
        if (d->streamsUnreadable)
            return Audio::unknownProperty;
        const QByteArray bytes = streamData(*d, a.scope);
        return put(bytes.constData(), uint32_t(bytes.size()));
    }
    case Audio::transportType:
        if (!d->transport)
            return Audio::unknownProperty;
        return put(&*d->transport, 4);
    case Audio::volumeScalar:
    case Audio::mute: {
        const Control *c = control(object, a);
        if (!c || !c->readable)
            return Audio::unknownProperty;
        if (a.selector == Audio::mute) {
            // Mute reads back as a 32-bit 0 or 1 taken from the stored float; volume reads back
            // the float itself.
            const uint32_t v = c->value != 0 ? 1 : 0;
            return put(&v, 4);
        }
        return put(&c->value, 4);
    }
    }
    return Audio::unknownProperty;
}

OSStatus SimAudio::getPropertyString(AudioObjectID object, const AudioPropertyAddress &a, std::optional<QString> *value)
{
    if (const OSStatus s = failure(Op::Get, object, a))
        return s;
    Device *d = find(object);
    if (!d)
        return Audio::badObject;
    if (a.selector == Audio::deviceUID) {
        // With uidMissing the read succeeds with no value, while an absent uid fails with
        // unknownProperty.
        if (d->uidMissing) {
            value->reset();
            return 0;
        }
        if (!d->uid)
            return Audio::unknownProperty;
        *value = d->uid;
        return 0;
    }
    if (a.selector == Audio::name) {
        if (!d->name)
            return Audio::unknownProperty;
        *value = d->name;
        return 0;
    }
    return Audio::unknownProperty;
}

void SimAudio::answer(std::function<void()> request)
{
    if (holdAnswers)
        m_held.append(std::move(request));
    else
        request();
}

void SimAudio::releaseAnswers()
{
    // Requests are taken from the front one at a time, so any request queued during the release
    // also runs, after the earlier ones.
    while (!m_held.isEmpty())
        m_held.takeFirst()();
}

void SimAudio::setPropertyData(AudioObjectID object, const AudioPropertyAddress &a, uint32_t size, const void *data,
                               Done done)
{
    // The value is logged when the request is sent, before any fault check or hold. It is logged
    // as an integer for the system object (a device id) and as the float bits otherwise. A size
    // other than 4 leaves u at 0, and set() then rejects it with badSize.
    uint32_t u = 0;
    if (size == 4)
        memcpy(&u, data, 4);
    float f = 0;
    memcpy(&f, &u, 4);
    calls.append({Op::Set, object, a.selector, object == Audio::systemObject ? double(u) : double(f)});
    // The lambda keeps its own copy of the value, so a held request does not depend on the
    // caller's buffer.
    answer([this, object, a, size, u, done] { done(set(object, a, size, &u)); });
}

OSStatus SimAudio::set(AudioObjectID object, const AudioPropertyAddress &a, uint32_t size, const void *data)
{
    if (const OSStatus s = failure(Op::Set, object, a))
        return s;
    if (size != 4)
        return Audio::badSize;
    uint32_t u = 0;
    float f = 0;
    memcpy(&u, data, 4);
    memcpy(&f, data, 4);
    if (object == Audio::systemObject) {
        // On the system object only the two default devices can be written, and only to an id that
        // is present in devices.
        if (a.selector != Audio::defaultOutputDevice && a.selector != Audio::defaultInputDevice)
            return Audio::unknownProperty;
        if (!find(u))
            return Audio::badObject;
        (a.selector == Audio::defaultOutputDevice ? defaultOutput : defaultInput) = u;
        writes.append({object, a, double(u)});
        return 0;
    }
    Control *c = control(object, a);
    if (!c || !c->settable)
        return Audio::unsupported;
    // Mute is stored as 1.0 or 0.0 from the integer. Only requests that get this far are recorded
    // in writes.
    c->value = a.selector == Audio::mute ? float(u != 0) : f;
    writes.append({object, a, a.selector == Audio::mute ? double(u) : double(f)});
    return 0;
}

OSStatus SimAudio::isPropertySettable(AudioObjectID object, const AudioPropertyAddress &a, bool *settable)
{
    if (const OSStatus s = failure(Op::Settable, object, a))
        return s;
    const Control *c = control(object, a);
    if (!c)
        return Audio::unknownProperty;
    *settable = c->settable;
    return 0;
}

bool SimAudio::hasProperty(AudioObjectID object, const AudioPropertyAddress &a)
{
    // Only volume and mute controls count here, and the fault hook is not consulted.
    return control(object, a) != nullptr;
}

void SimAudio::createAggregateDevice(const QVariantMap &description, Created done)
{
    // Creation is logged with object, selector and value all zero, since the device does not exist
    // yet.
    calls.append({Op::Create, 0, 0, 0});
    answer([this, description, done] {
        AudioObjectID device = 0;
        const OSStatus status = create(description, &device);
        done(status, device);
    });
}

void SimAudio::destroyAggregateDevice(AudioObjectID device, Done done)
{
    calls.append({Op::Destroy, device, 0, 0});
    answer([this, device, done] { done(destroy(device)); });
}

OSStatus SimAudio::create(const QVariantMap &description, AudioObjectID *device)
{
    if (const OSStatus s = failure(Op::Create, 0, {}))
        return s;
    // The description is recorded even when a member lookup below then fails with badObject.
    created.append(description);
    if (createGivesNoDevice) {
        *device = 0;
        return 0;
    }
    uint32_t channels = 0;
    for (const QVariant &sub : description.value(Audio::aggregateSubDevices).toList()) {
        const Device *member = findUID(sub.toMap().value(Audio::subDeviceUID).toString());
        if (!member)
            return Audio::badObject;
        // The aggregate gets as many channels as the widest output stream among its members:
        // members with streams {2} and {6} give 6. Its volumes start at 1.0.
        for (uint32_t c : member->outputStreams)
            channels = std::max(channels, c);
    }
    Device &d = addOutput(description.value(Audio::aggregateUID).toString(),
                          description.value(Audio::aggregateName).toString(), Audio::transportAggregate, channels, 1.0f);
    d.description = description;
    *device = d.id;
    return 0;
}

OSStatus SimAudio::destroy(AudioObjectID device)
{
    if (const OSStatus s = failure(Op::Destroy, device, {}))
        return s;
    // The id is recorded even when no device has it. Only defaultOutput, not defaultInput, is
    // reset to 0 when it pointed at the removed device.
    destroyed.append(device);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices[i].id == device) {
            devices.removeAt(i);
            break;
        }
    }
    if (defaultOutput == device)
        defaultOutput = 0;
    return 0;
}
