/*
 * Keeps the Sound tab's state in step with the hardware. refresh() rereads outputs, ticks,
 * per-output volumes and the system volume; setters update the shown values at once and write
 * through VolumeWrites. A sync runs in three asynchronous steps: startSync() asks for an aggregate
 * device, created() makes it the default output, and switched() marks syncing. stopSync() restores
 * a default output and destroys the aggregate. m_starting and m_startCancelled carry a stop that
 * arrives mid-start.
 */
#include "audiooutputmanager.h"

#include "audiodevices.h"
#include "audioproperties.h"

#include <QPointer>
#include <QUuid>
#include <cmath>

using AudioProperties::address;

namespace {

AudioPropertyAddress outputVolume(uint32_t element)
{
    return address(Audio::volumeScalar, Audio::scopeOutput, element);
}

// To single precision, at most 1 (NaN becomes 1), at least 0.
float clampForWrite(double value)
{
    // Out-of-range values are clamped for writing: 1.5 becomes 1, -0.2 becomes 0, NaN becomes 1.
    float f = float(value);
    if (std::isnan(f) || f > 1.0f)
        f = 1.0f;
    if (f < 0.0f)
        f = 0.0f;
    return f;
}

} // namespace

AudioOutputManager::AudioOutputManager(AudioHardware &hw, QObject *parent)
    : QObject(parent), m_hw(hw), m_writes(hw)
{
    // Reaping comes first, so a leftover aggregate that was the default is replaced before the
    // first read; the reset signal is connected only afterwards.
    reapOrphans();
    refresh();
    connect(&m_hw, &AudioHardware::devicesReset, this, &AudioOutputManager::devicesReset);
}

// The server came or came back (or went): leftovers are only visible now, and
// the rows must not keep IDs of before.
void AudioOutputManager::devicesReset()
{
    if (!m_aggregateUID.isEmpty())
        m_aggregateID = AudioDevices::deviceID(m_hw, m_aggregateUID).value_or(0);
    reapOrphans();
    refresh();
}

void AudioOutputManager::refresh()
{
    const bool answers = AudioDevices::serverAnswers(m_hw);
    // The server signal fires only on a change; the list, ticks and volumes signal on every
    // refresh.
    if (answers != m_serverAnswers) {
        m_serverAnswers = answers;
        emit serverAnswersChanged();
    }
    m_outputs = AudioDevices::enumerateOutputs(m_hw, aggregatePrefix);
    emit outputsChanged();

    QSet<QString> listed;
    for (const AudioOutput &o : std::as_const(m_outputs))
        listed.insert(o.uid);
    // A sound server that went away takes no choice with it: the ticks wait
    // for its outputs to come back.
    if (!answers && !m_isSyncing)
        m_awaited += m_selected;
    m_selected.intersect(listed);
    // A running sync keeps the ticks it was started with.
    if (!m_isSyncing) {
        const QSet<QString> arrived = m_awaited & listed;
        m_selected += arrived;
        m_awaited -= arrived;
    }
    emit selectedChanged();

    QHash<QString, double> volumes;
    for (const AudioOutput &o : std::as_const(m_outputs)) {
        if (o.id == 0)
            continue;
        // The first readable element wins, main first, so a device without a main volume shows
        // channel 1's; an output with no readable element has no entry.
        for (uint32_t element : AudioDevices::volumeElements(m_hw, o.id)) {
            float v = 0;
            if (AudioProperties::readF32(m_hw, o.id, outputVolume(element), &v) == 0) {
                volumes.insert(o.uid, double(v));
                break;
            }
        }
    }
    m_volumes = volumes;
    emit volumesChanged();

    refreshSystemVolume();
}

QString AudioOutputManager::serverText() const
{
    return m_serverAnswers ? QString() : QStringLiteral("No sound server answers. Tavlo connects when one starts.");
}

QString AudioOutputManager::noOutputsText() const
{
    return m_serverAnswers ? QStringLiteral("No output devices found")
                           : QStringLiteral("No outputs without a sound server");
}

void AudioOutputManager::refreshSystemVolume()
{
    const AudioObjectID device = AudioProperties::defaultOutput(m_hw);
    if (device == 0) {
        setHasSystemVolume(false);
        return;
    }
    // The value comes from the first readable element, but the volume counts as settable when any
    // element is. With no default or nothing readable, there is no system volume.
    for (uint32_t element : AudioDevices::volumeElements(m_hw, device)) {
        float v = 0;
        if (AudioProperties::readF32(m_hw, device, outputVolume(element), &v) != 0)
            continue;
        bool settable = false;
        for (uint32_t e : AudioDevices::volumeElements(m_hw, device)) {
            if (AudioProperties::settable(m_hw, device, outputVolume(e))) {
                settable = true;
                break;
            }
        }
        setHasSystemVolume(settable);
        setSystemVolumeValue(double(v));
        return;
    }
    setHasSystemVolume(false);
}

void AudioOutputManager::setSystemVolume(double value)
{
    // The shown value is the one asked for; only the write is clamped. The default output's row is
    // updated too, so both sliders agree.
    setSystemVolumeValue(value);
    const AudioObjectID device = AudioProperties::defaultOutput(m_hw);
    if (device == 0)
        return;
    m_writes.write(device, clampForWrite(value));
    for (const AudioOutput &o : std::as_const(m_outputs)) {
        if (o.id == device) {
            m_volumes.insert(o.uid, value);
            emit volumesChanged();
            break;
        }
    }
}

void AudioOutputManager::writeVolume(AudioObjectID device, float value)
{
    if (device == 0)
        return;
    m_writes.write(device, clampForWrite(value));
}

void AudioOutputManager::setVolume(const AudioOutput &output, double value)
{
    // The row is updated before the write, without waiting for the hardware; the system slider
    // follows when this output is the default.
    m_volumes.insert(output.uid, value);
    emit volumesChanged();
    writeVolume(output.id, float(value));
    if (AudioProperties::defaultOutput(m_hw) == output.id)
        setSystemVolumeValue(value);
}

void AudioOutputManager::setVolumeOf(quint32 id, double value)
{
    // An ID not in the current list is ignored.
    for (const AudioOutput &o : std::as_const(m_outputs)) {
        if (o.id == id) {
            setVolume(o, value);
            return;
        }
    }
}

void AudioOutputManager::setSelected(const QSet<QString> &selected)
{
    // A new choice as a whole: what an earlier one awaited is forgotten.
    m_awaited.clear();
    m_selected = selected;
    emit selectedChanged();
}

void AudioOutputManager::chooseAgain(const QSet<QString> &uids)
{
    // Ticks already set are kept; only listed UIDs move from awaited to ticked, and during a sync
    // all of them wait.
    m_awaited = uids;
    if (!m_isSyncing) {
        for (const AudioOutput &o : std::as_const(m_outputs)) {
            if (m_awaited.remove(o.uid))
                m_selected.insert(o.uid);
        }
    }
    emit selectedChanged();
}

void AudioOutputManager::toggleSelected(const QString &uid)
{
    // remove() returns whether the UID was ticked, so one call either unticks or ticks.
    if (!m_selected.remove(uid))
        m_selected.insert(uid);
    emit selectedChanged();
}

void AudioOutputManager::startSync()
{
    // A start already waiting for the server swallows this call.
    if (m_starting)
        return;
    // Chosen in list order, so the first, and thus the clock device, is the built-in output
    // whenever that is ticked.
    QList<AudioOutput> chosen;
    for (const AudioOutput &o : std::as_const(m_outputs)) {
        if (m_selected.contains(o.uid))
            chosen.append(o);
    }
    if (chosen.size() < 2) {
        setStatusText(QStringLiteral("Select at least two outputs to sync."));
        return;
    }

    const AudioObjectID current = AudioProperties::defaultOutput(m_hw);
    if (current != 0)
        m_previousDefaultUID = AudioDevices::uid(m_hw, current);

    QVariantList subDevices;
    for (const AudioOutput &o : std::as_const(chosen))
        subDevices.append(QVariantMap{{Audio::subDeviceUID, o.uid}, {Audio::subDeviceDrift, 1}});
    // The prefix marks the aggregate as this program's own, so reapOrphans() and
    // enumerateOutputs() recognise it.
    const QString uid = aggregatePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QVariantMap description{
        {Audio::aggregateName, aggregateName},
        {Audio::aggregateUID, uid},
        {Audio::aggregatePrivate, 0},
        {Audio::aggregateStacked, 1},
        {Audio::aggregateClock, chosen.first().uid},
        {Audio::aggregateSubDevices, subDevices},
    };

    m_starting = true;
    m_startCancelled = false;
    // The UID is stored before the server answers, so a reset during creation does not reap the
    // new device.
    m_aggregateUID = uid;
    // The QPointer lets a callback that arrives after the manager is gone do nothing.
    QPointer<AudioOutputManager> self(this);
    const qsizetype count = chosen.size();
    m_hw.createAggregateDevice(description, [self, count](OSStatus status, AudioObjectID device) {
        if (self)
            self->created(status, device, count);
    });
}

void AudioOutputManager::created(OSStatus status, AudioObjectID device, qsizetype count)
{
    // On failure the UID is cleared and the status shows the server's code; no default was
    // changed.
    if (status != 0 || device == 0) {
        m_starting = false;
        m_aggregateUID.clear();
        setStatusText(QStringLiteral("Couldn't create Multi-Output (error %1).").arg(status));
        return;
    }
    if (m_startCancelled) {
        // Stopped (the program is quitting) while the server made it.
        m_starting = false;
        m_aggregateUID.clear();
        m_hw.destroyAggregateDevice(device, [](OSStatus) {});
        return;
    }
    // The ID is kept before the default switch, so a stop during the switch has a device to
    // destroy.
    m_aggregateID = device;
    QPointer<AudioOutputManager> self(this);
    AudioProperties::writeU32(m_hw, Audio::systemObject, address(Audio::defaultOutputDevice), device,
                              [self, device, count](OSStatus s) {
                                  if (self)
                                      self->switched(s, device, count);
                              });
}

void AudioOutputManager::switched(OSStatus status, AudioObjectID device, qsizetype count)
{
    // The start ends here whatever the outcome; on failure the aggregate is destroyed again, since
    // it never became the default.
    m_starting = false;
    if (status != 0) {
        m_hw.destroyAggregateDevice(device, [](OSStatus) {});
        m_aggregateID = 0;
        m_aggregateUID.clear();
        setStatusText(QStringLiteral("Couldn't switch the system output."));
        return;
    }
    setSyncing(true);
    setStatusText(QStringLiteral("Playing on %1 speakers at once.").arg(count));
    refreshSystemVolume();
    // A stop that came during the switch was only noted; now that syncing is set, stopSync() takes
    // the full path.
    if (m_startCancelled)
        stopSync();
}

void AudioOutputManager::writeDefaultOutput(AudioObjectID device)
{
    AudioProperties::writeU32(m_hw, Audio::systemObject, address(Audio::defaultOutputDevice), device);
}

AudioObjectID AudioOutputManager::defaultOutput() const
{
    return AudioProperties::defaultOutput(m_hw);
}

void AudioOutputManager::makeDefault(AudioObjectID id, std::function<void(bool)> done)
{
    QPointer<AudioOutputManager> self(this);
    AudioProperties::writeU32(m_hw, Audio::systemObject, address(Audio::defaultOutputDevice), id,
                              [self, done = std::move(done)](OSStatus status) {
                                  if (self && status == 0) {
                                      self->refreshSystemVolume();
                                      emit self->outputsChanged();
                                  }
                                  if (done)
                                      done(status == 0);
                              });
}

void AudioOutputManager::stopSync()
{
    if (!m_isSyncing && m_aggregateID == 0) {
        // Quitting during a start: the aggregate goes as soon as it exists.
        m_startCancelled = m_starting;
        return;
    }

    // Move the system output away before the aggregate goes: both are sent
    // at once, and the server takes them in this order.
    const std::optional<AudioObjectID> previous =
        m_previousDefaultUID ? AudioDevices::deviceID(m_hw, *m_previousDefaultUID) : std::nullopt;
    // Fallback order: the default from before the sync if it still exists, else the first built-in
    // output, else the first listed, skipping an ID of 0.
    if (previous && *previous != 0) {
        writeDefaultOutput(*previous);
    } else if (!m_outputs.isEmpty()) {
        const auto builtIn = std::find_if(m_outputs.cbegin(), m_outputs.cend(),
                                          [](const AudioOutput &o) { return o.isBuiltIn; });
        const AudioOutput &pick = builtIn != m_outputs.cend() ? *builtIn : m_outputs.first();
        if (pick.id != 0)
            writeDefaultOutput(pick.id);
    }
    if (m_aggregateID != 0)
        m_hw.destroyAggregateDevice(m_aggregateID, [](OSStatus) {});

    // State is cleared even if the destroy later fails; refresh() then lists the outputs without
    // the aggregate.
    m_aggregateID = 0;
    m_aggregateUID.clear();
    m_previousDefaultUID.reset();
    setSyncing(false);
    setStatusText(QString());
    refresh();
}

void AudioOutputManager::reapOrphans()
{
    const auto ids = AudioDevices::allDeviceIDs(m_hw);
    if (!ids)
        return;
    const AudioObjectID current = AudioProperties::defaultOutput(m_hw);
    bool destroyedDefault = false;
    for (AudioObjectID id : *ids) {
        const QString uid = AudioDevices::uid(m_hw, id);
        // The running sync's own aggregate, found again after a reconnection.
        if (uid.startsWith(aggregatePrefix) && (uid != m_aggregateUID || m_aggregateUID.isEmpty())) {
            m_hw.destroyAggregateDevice(id, [](OSStatus) {});
            destroyedDefault = destroyedDefault || id == current;
        }
    }
    // If a destroyed device was the default, the built-in output becomes the default when one
    // exists.
    if (destroyedDefault) {
        const auto builtIn = AudioDevices::builtInOutputID(m_hw);
        if (builtIn && *builtIn != 0)
            writeDefaultOutput(*builtIn);
    }
}

void AudioOutputManager::setStatusText(const QString &text)
{
    // These setters emit even when the value is unchanged.
    m_statusText = text;
    emit statusTextChanged();
}

void AudioOutputManager::setSyncing(bool syncing)
{
    m_isSyncing = syncing;
    emit isSyncingChanged();
}

void AudioOutputManager::setSystemVolumeValue(double value)
{
    m_systemVolume = value;
    emit systemVolumeChanged();
}

void AudioOutputManager::setHasSystemVolume(bool has)
{
    m_hasSystemVolume = has;
    emit hasSystemVolumeChanged();
}
