/*
 * Serves the Sound tab over the bus on top of AudioOutputManager. Each call method defers through
 * answerLater, and most refresh the manager, resolve an output name with DevicePick through
 * find(), apply the change and reply with rows(). The manager's change signals feed changed(), so
 * PropertiesChanged follows. StartSync waits for the manager's status text, or a timeout, before
 * it answers.
 */
#include "bussound.h"

#include "common/buskeys.h"
#include "devicepick.h"
#include "sound/audiooutputmanager.h"

#include <QTimer>
#include <cmath>
#include <memory>

namespace {
// The sound server makes the combined output in well under this.
constexpr int syncPatienceMs = 10000;

bool validVolume(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}
} // namespace

BusSound::BusSound(BusObject &object, AudioOutputManager &audio) : BusFacet(object), m_audio(audio)
{
    for (auto signal : {&AudioOutputManager::outputsChanged, &AudioOutputManager::volumesChanged,
                        &AudioOutputManager::isSyncingChanged, &AudioOutputManager::statusTextChanged,
                        &AudioOutputManager::systemVolumeChanged})
        QObject::connect(&audio, signal, context(), [this] { changed(); });
}

QVariantMap BusSound::properties() const
{
    return {{QStringLiteral("Outputs"), QVariant::fromValue(rows())},
            {QStringLiteral("Syncing"), m_audio.isSyncing()},
            {QStringLiteral("Status"), m_audio.statusText()}};
}

QList<QVariantMap> BusSound::rows() const
{
    const AudioObjectID current = m_audio.defaultOutput();
    const QHash<QString, double> volumes = m_audio.volumes();
    QList<QVariantMap> list;
    for (const AudioOutput &output : m_audio.outputs()) {
        // Number is the row's 1-based position, so the third output listed is 3. Default is true
        // only for a nonzero id equal to the default output, so an id of 0 never counts.
        QVariantMap row{{BusKeys::number, int(list.size() + 1)},
                        {BusKeys::id, uint(output.id)},
                        {BusKeys::name, output.name},
                        {BusKeys::builtin, output.isBuiltIn},
                        {BusKeys::isDefault, output.id != 0 && output.id == current}};
        // An output without an entry in volumes() gets no Volume key at all.
        if (const auto it = volumes.constFind(output.uid); it != volumes.constEnd())
            row.insert(BusKeys::volume, *it);
        list.append(row);
    }
    return list;
}

qsizetype BusSound::find(const BusCall &call, const QString &output) const
{
    QStringList names;
    for (const AudioOutput &o : m_audio.outputs())
        names.append(o.name);
    // Only a single match gives an index. Several matches become the ambiguous error and none the
    // no-such-device error, both sent here, so callers just return on -1.
    const DevicePick::Pick pick = DevicePick::pick(names, output);
    if (pick.outcome == DevicePick::Outcome::Found)
        return pick.index;
    call.fail(pick.outcome == DevicePick::Outcome::Several ? BusCall::ambiguous : BusCall::noSuchDevice,
              DevicePick::failureText(pick, QStringLiteral("output"), output));
    return -1;
}

QList<QVariantMap> BusSound::ListOutputs()
{
    answerLater([this](const BusCall &call) {
        // Refreshed so the reply reflects the current devices, not the last cached list.
        m_audio.refresh();
        call.reply({QVariant::fromValue(rows())});
    });
    return {};
}

QVariantMap BusSound::Output(const QString &output)
{
    answerLater([this, output](const BusCall &call) {
        m_audio.refresh();
        const qsizetype index = find(call, output);
        // find's index refers to the list just refreshed, and rows() walks that list in the same
        // order, so it picks the same output.
        if (index >= 0)
            call.reply({rows().at(index)});
    });
    return {};
}

void BusSound::changeVolume(const QString &output, double value, bool step)
{
    answerLater([this, output, value, step](const BusCall &call) {
        // A step only has to be finite, since it may be negative, while an absolute value must lie
        // in 0..1. A step of -0.25 is accepted; SetVolume(-0.25) is refused.
        if (step ? !std::isfinite(value) : !validVolume(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("a volume runs from 0 to 1"));
        m_audio.refresh();
        const qsizetype index = find(call, output);
        if (index < 0)
            return;
        const AudioOutput chosen = m_audio.outputs().at(index);
        const auto volume = m_audio.volumes().constFind(chosen.uid);
        if (volume == m_audio.volumes().constEnd())
            return call.fail(BusCall::refused, QStringLiteral("%1 has no volume that can be set").arg(chosen.name));
        // The result is clamped: a step of 0.3 from 0.9 sets 1.0, not 1.2.
        m_audio.setVolume(chosen, std::clamp(step ? *volume + value : value, 0.0, 1.0));
        call.reply({QVariant::fromValue(rows())});
    });
}

void BusSound::changeSystemVolume(double value, bool step)
{
    answerLater([this, value, step](const BusCall &call) {
        if (step ? !std::isfinite(value) : !validVolume(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("a volume runs from 0 to 1"));
        m_audio.refresh();
        if (!m_audio.hasSystemVolume())
            return call.fail(BusCall::refused, QStringLiteral("the system output has no volume that can be set"));
        m_audio.setSystemVolume(std::clamp(step ? m_audio.systemVolume() + value : value, 0.0, 1.0));
        call.reply({QVariant::fromValue(rows())});
    });
}

QList<QVariantMap> BusSound::SetVolume(const QString &output, double volume)
{
    changeVolume(output, volume, false);
    return {};
}

QList<QVariantMap> BusSound::StepVolume(const QString &output, double delta)
{
    changeVolume(output, delta, true);
    return {};
}

QList<QVariantMap> BusSound::SetSystemVolume(double volume)
{
    changeSystemVolume(volume, false);
    return {};
}

QList<QVariantMap> BusSound::StepSystemVolume(double delta)
{
    changeSystemVolume(delta, true);
    return {};
}

QList<QVariantMap> BusSound::SetDefaultOutput(const QString &output)
{
    answerLater([this, output](const BusCall &call) {
        m_audio.refresh();
        // The combined output is the system's while a sync runs.
        if (m_audio.isSyncing())
            return call.fail(BusCall::refused, QStringLiteral("a sync is playing; stop it first"));
        const qsizetype index = find(call, output);
        if (index < 0)
            return;
        const AudioOutput chosen = m_audio.outputs().at(index);
        // The reply waits for the manager's callback, so a refusal by the sound server reaches the
        // caller as an error.
        m_audio.makeDefault(chosen.id, [this, call, name = chosen.name](bool taken) {
            if (!taken)
                return call.fail(BusCall::refused, QStringLiteral("the sound server refused %1").arg(name));
            call.reply({QVariant::fromValue(rows())});
        });
    });
    return {};
}

QString BusSound::StartSync(const QStringList &outputs)
{
    answerLater([this, outputs](const BusCall &call) {
        m_audio.refresh();
        QSet<QString> chosen;
        // Every name must resolve; the first unknown or ambiguous one ends the call with its
        // error.
        for (const QString &output : outputs) {
            const qsizetype index = find(call, output);
            if (index < 0)
                return;
            chosen.insert(m_audio.outputs().at(index).uid);
        }
        // Counted by distinct uid: naming the same output twice leaves one and is refused.
        if (chosen.size() < 2)
            return call.fail(BusCall::invalidArgs, QStringLiteral("Select at least two outputs to sync."));
        if (m_audio.isSyncing())
            m_audio.stopSync();
        m_audio.setSelected(chosen);
        // The start answers through the status text: the count of speakers
        // on success, a reason otherwise.
        auto done = std::make_shared<QMetaObject::Connection>();
        auto *timer = new QTimer(context());
        // Runs for whichever comes first, the status change or the timeout. Clearing the shared
        // connection makes the later one return early, so the call is answered once.
        const auto finish = [this, call, done, timer] {
            if (!*done)
                return;
            QObject::disconnect(*done);
            *done = {};
            timer->deleteLater();
            // Success is judged by whether syncing began, not by the text; a failure with empty
            // text gets a generic reason.
            if (m_audio.isSyncing())
                call.reply({m_audio.statusText()});
            else
                call.fail(BusCall::refused, m_audio.statusText().isEmpty() ? QStringLiteral("the sync did not start")
                                                                             : m_audio.statusText());
        };
        *done = QObject::connect(&m_audio, &AudioOutputManager::statusTextChanged, context(), finish);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, context(), finish);
        timer->start(syncPatienceMs);
        // Started after the connection and timer exist, so a status change emitted during
        // startSync itself is caught.
        m_audio.startSync();
    });
    return {};
}

void BusSound::StopSync()
{
    answerLater([this](const BusCall &call) {
        m_audio.stopSync();
        call.reply();
    });
}

QVariantMap BusSound::SyncState()
{
    answerLater([this](const BusCall &call) {
        call.reply({QVariantMap{{BusKeys::syncing, m_audio.isSyncing()}, {BusKeys::status, m_audio.statusText()}}});
    });
    return {};
}
