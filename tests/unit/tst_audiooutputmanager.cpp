/*
 * Tests the audio output manager against a simulated audio system (SimAudio) that records every
 * write, call, creation and destruction. Each test builds a Machine with three stereo outputs,
 * constructs the manager (which lists outputs and reads volumes at once), then drives it through
 * refresh, volume, selection and sync calls. Setting hw.fault makes chosen operations fail, and
 * holdAnswers queues the server's answers until releaseAnswers, so in-flight writes and starts can
 * be checked. Most assertions compare the manager's published state with what reached the
 * simulated hardware.
 */
#include "platform/sim/simaudio.h"
#include "sound/audiooutputmanager.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Three outputs with volumes 0.3, 0.45 and 0.6 and the built-in one as system default; each test
// builds its own, so no state is shared between tests.
struct Machine
{
    SimAudio hw;
    // Object IDs as handed out by addOutput, kept so tests can find, remove or compare devices
    // without looking them up by UID.
    AudioObjectID speakers, dac, kitchen;

    Machine()
    {
        // Listed in an order that sorting changes.
        kitchen = hw.addOutput("bt.kitchen", "Kitchen", Audio::transportBluetooth, 2, 0.3f).id;
        dac = hw.addOutput("usb.dac", "Desk DAC", Audio::transportUSB, 2, 0.45f).id;
        speakers = hw.addOutput("builtin", "Speakers", Audio::transportBuiltIn, 2, 0.6f).id;
        hw.defaultOutput = speakers;
    }

    // Keeps only the recorded writes to the volume selector. writes holds what the hardware
    // accepted, while hw.calls also holds refused requests; refusedElementAnsweredLater relies on
    // that difference.
    QList<SimAudio::Write> volumeWrites() const
    {
        QList<SimAudio::Write> list;
        for (const auto &w : hw.writes)
            if (w.address.selector == Audio::volumeScalar)
                list << w;
        return list;
    }
};

// Builds a fault result: the given status only for the wanted operation and selector, otherwise 0,
// which the simulator treats as success.
OSStatus failing(SimAudio::Op op, uint32_t selector, OSStatus status, SimAudio::Op wanted, uint32_t wantedSelector)
{
    return op == wanted && selector == wantedSelector ? status : 0;
}

} // namespace

// Slots run in declaration order under QTest, but each creates its own Machine, so none depends on
// another.
class TestAudioOutputManager : public QObject
{
    Q_OBJECT
private slots:
    void refreshReadsOutputsAndVolumes();
    void systemVolumeWritesOneElement();
    void systemVolumeOnChannelsOnly();
    void systemVolumeReadableButNotSettable();
    void noSystemOutput();
    void rowSliderFollowsSystem();
    void refreshPrunesSelectionAndVolumes();
    void startBuildsTheDescription();
    void startFailures();
    void stopRestoresAndDestroys();
    void stopWithPreviousGone();
    void reapOrphansAtStart();
    void writesOneInFlightLatestWins();
    void refusedElementAnsweredLater();
    void startWaitsForTheAnswers();
    void quitDuringAStart();
    void resetReapsAndRefreshes();
    void serverThatDoesNotAnswer_data();
    void serverThatDoesNotAnswer();
    void chosenAgainAtStart();
};

void TestAudioOutputManager::refreshReadsOutputsAndVolumes()
{
    Machine m;
    // An output whose volume elements are all unreadable must still be listed, but must get no
    // entry in volumes().
    SimAudio::Device &quiet = m.hw.addOutput("quiet", "Quiet", Audio::transportUSB);
    for (auto &c : quiet.outputVolume)
        c.readable = false;
    AudioOutputManager audio(m.hw);
    // Three Machine outputs plus the unreadable one; sorting puts the built-in output first
    // although it was added last.
    QCOMPARE(audio.outputs().size(), 4);
    QCOMPARE(audio.outputs()[0].name, QStringLiteral("Speakers"));
    // The hardware stores floats, so expected values go through double(float) to match exactly.
    QCOMPARE(audio.volumes().value("usb.dac"), double(0.45f));
    QVERIFY(!audio.volumes().contains("quiet"));
    QVERIFY(audio.hasSystemVolume());
    QCOMPARE(audio.systemVolume(), double(0.6f));
}

void TestAudioOutputManager::systemVolumeWritesOneElement()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    audio.setSystemVolume(0.73);
    QCOMPARE(audio.systemVolume(), 0.73);
    const auto writes = m.volumeWrites();
    // A device with a main element takes exactly one write, on element 0, not one per channel.
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0].object, m.speakers);
    QCOMPARE(writes[0].address.element, 0u);
    QCOMPARE(writes[0].value, double(0.73f));
    QCOMPARE(audio.volumes().value("builtin"), 0.73);

    const struct {
        double set;
        float written;
    } clamps[] = {{1.5, 1.0f}, {-0.2, 0.0f}, {std::nan(""), 1.0f}};
    for (const auto &c : clamps) {
        audio.setSystemVolume(c.set);
        QCOMPARE(m.volumeWrites().last().value, double(c.written));
        if (!std::isnan(c.set))
            QCOMPARE(audio.systemVolume(), c.set); // stored as given
    }
}

void TestAudioOutputManager::systemVolumeOnChannelsOnly()
{
    Machine m;
    SimAudio::Device *s = m.hw.find(m.speakers);
    // Removing element 0 leaves only channels 1 and 2, so reading falls to the first channel, 0.2,
    // rather than 0.9 or an average.
    s->outputVolume.remove(0);
    s->outputVolume[1].value = 0.2f;
    s->outputVolume[2].value = 0.9f;
    AudioOutputManager audio(m.hw);
    QCOMPARE(audio.systemVolume(), double(0.2f));
    audio.setSystemVolume(0.5);
    QCOMPARE(m.volumeWrites().size(), 1);
    QCOMPARE(m.volumeWrites()[0].address.element, 1u);
    // Only channel 1 is written; channel 2 keeps 0.9, so the balance between channels is not
    // forced equal.
    QCOMPARE(m.hw.find(m.speakers)->outputVolume[2].value, 0.9f);

    // A refused main element falls through to the first channel that takes it.
    Machine m2;
    // Status 1 on every set of element 0. The refused set does not count as a write, so one write
    // on element 1 shows the manager moved on to the channel.
    m2.hw.fault = [&](SimAudio::Op op, AudioObjectID, const AudioPropertyAddress &a) {
        return op == SimAudio::Op::Set && a.element == 0 ? 1 : 0;
    };
    AudioOutputManager audio2(m2.hw);
    audio2.setSystemVolume(0.4);
    QCOMPARE(m2.volumeWrites().size(), 1);
    QCOMPARE(m2.volumeWrites()[0].address.element, 1u);
}

void TestAudioOutputManager::systemVolumeReadableButNotSettable()
{
    Machine m;
    for (auto &c : m.hw.find(m.speakers)->outputVolume)
        c.settable = false;
    AudioOutputManager audio(m.hw);
    // Readable but not settable: the slider is hidden (hasSystemVolume false) yet still shows the
    // read value 0.6.
    QVERIFY(!audio.hasSystemVolume());
    QCOMPARE(audio.systemVolume(), double(0.6f));
}

void TestAudioOutputManager::noSystemOutput()
{
    Machine m;
    // ID 0 means no default output. The system volume then starts at 0.5, takes values without
    // writing anything, and refresh leaves the stored value alone.
    m.hw.defaultOutput = 0;
    AudioOutputManager audio(m.hw);
    QVERIFY(!audio.hasSystemVolume());
    QCOMPARE(audio.systemVolume(), 0.5);
    audio.setSystemVolume(0.8);
    QCOMPARE(audio.systemVolume(), 0.8);
    QVERIFY(m.volumeWrites().isEmpty());
    audio.refresh();
    QCOMPARE(audio.systemVolume(), 0.8);
}

void TestAudioOutputManager::rowSliderFollowsSystem()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    // After sorting, index 0 is the built-in Speakers (the system default) and index 1 the DAC.
    const AudioOutput speakers = audio.outputs()[0];
    const AudioOutput dac = audio.outputs()[1];
    audio.setVolume(dac, 0.25);
    // Moving a row that is not the system output leaves the system volume at 0.6; moving the
    // system output's row (0.35) moves it too.
    QCOMPARE(audio.systemVolume(), double(0.6f));
    QCOMPARE(m.hw.find(m.dac)->outputVolume[0].value, 0.25f);
    audio.setVolume(speakers, 0.35);
    QCOMPARE(audio.systemVolume(), 0.35);

    // A refused write still shows the user's value until the next refresh.
    m.hw.fault = [](SimAudio::Op op, AudioObjectID, const AudioPropertyAddress &) {
        // Every set is refused with status 7. The row keeps the user's 0.9 until refresh reads
        // back the hardware's 0.25.
        return op == SimAudio::Op::Set ? 7 : 0;
    };
    audio.setVolume(dac, 0.9);
    QCOMPARE(audio.volumes().value("usb.dac"), 0.9);
    m.hw.fault = nullptr;
    audio.refresh();
    QCOMPARE(audio.volumes().value("usb.dac"), 0.25);
}

void TestAudioOutputManager::refreshPrunesSelectionAndVolumes()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    audio.toggleSelected("usb.dac");
    audio.toggleSelected("bt.kitchen");
    // Unplugging the kitchen output: refresh must drop it from the selection and the volume map as
    // well as from the list, leaving speakers and DAC.
    m.hw.devices.removeIf([&](const SimAudio::Device &d) { return d.id == m.kitchen; });
    audio.refresh();
    QCOMPARE(audio.selected(), QSet<QString>{"usb.dac"});
    QVERIFY(!audio.volumes().contains("bt.kitchen"));
    QCOMPARE(audio.outputs().size(), 2);
}

void TestAudioOutputManager::startBuildsTheDescription()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    // "gone" names no listed output and is skipped, so three members remain and the status says 3.
    audio.setSelected({"bt.kitchen", "builtin", "usb.dac", "gone"});
    audio.startSync();
    QVERIFY(audio.isSyncing());
    QCOMPARE(audio.statusText(), QStringLiteral("Playing on 3 speakers at once."));
    QCOMPARE(m.hw.created.size(), 1);
    const QVariantMap d = m.hw.created[0];
    // QVariantMap keys come back sorted, so this compares the exact key set. The values of
    // private, stacked and drift are pinned below as the test expects them.
    QCOMPARE(d.keys(), (QStringList{"clock", "name", "private", "stacked", "subdevices", "uid"}));
    QCOMPARE(d["name"].toString(), QStringLiteral("Tavlo Multi-Output"));
    QCOMPARE(d["private"].toInt(), 0);
    QCOMPARE(d["stacked"].toInt(), 1);
    // The clock source is the built-in output, which is also first in the sorted member list.
    QCOMPARE(d["clock"].toString(), QStringLiteral("builtin"));
    QStringList members;
    for (const QVariant &sub : d["subdevices"].toList()) {
        QCOMPARE(sub.toMap().keys(), (QStringList{"drift", "uid"}));
        QCOMPARE(sub.toMap()["drift"].toInt(), 1);
        members << sub.toMap()["uid"].toString();
    }
    // Members follow the sorted output order (built-in, USB, Bluetooth), not the order the
    // selection was given.
    QCOMPARE(members, (QStringList{"builtin", "usb.dac", "bt.kitchen"}));
    // The UID is a fixed prefix plus an uppercase UUID in 8-4-4-4-12 hex groups. This prefix is
    // what reapOrphansAtStart and resetReapsAndRefreshes use to find leftovers.
    const QRegularExpression uid(QStringLiteral("^com\\.tavlo\\.sync\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QVERIFY2(uid.match(d["uid"].toString()).hasMatch(), qPrintable(d["uid"].toString()));
    QCOMPARE(m.hw.defaultOutput, audio.aggregateID());
    QCOMPARE(audio.previousDefaultUID(), std::optional<QString>("builtin"));
    // The aggregate is not among the outputs, and the system volume is its own.
    QCOMPARE(audio.systemVolume(), 1.0);
    audio.refresh();
    QCOMPARE(audio.outputs().size(), 3);

    audio.stopSync();
    audio.startSync();
    QCOMPARE(m.hw.created.size(), 2);
    // Each start gets a fresh UUID, so a restart never reuses the UID of the aggregate it just
    // destroyed.
    QVERIFY(m.hw.created[1]["uid"] != d["uid"]);
}

void TestAudioOutputManager::startFailures()
{
    {
        Machine m;
        AudioOutputManager audio(m.hw);
        audio.setSelected({"usb.dac"});
        // Fewer than two valid selections stops before any hardware call: nothing created, default
        // untouched.
        audio.startSync();
        QCOMPARE(audio.statusText(), QStringLiteral("Select at least two outputs to sync."));
        QVERIFY(m.hw.created.isEmpty());
        QCOMPARE(m.hw.defaultOutput, m.speakers);
    }
    {
        Machine m;
        // Creation refused with -50; the status text carries the number, and no aggregate ID is
        // kept.
        m.hw.fault = [](SimAudio::Op op, AudioObjectID, const AudioPropertyAddress &) {
            return op == SimAudio::Op::Create ? -50 : 0;
        };
        AudioOutputManager audio(m.hw);
        audio.setSelected({"usb.dac", "builtin"});
        audio.startSync();
        QCOMPARE(audio.statusText(), QStringLiteral("Couldn't create Multi-Output (error -50)."));
        QVERIFY(!audio.isSyncing());
        QCOMPARE(audio.aggregateID(), 0u);
    }
    {
        Machine m;
        // Creation reports success but yields no device; this is reported as error 0.
        m.hw.createGivesNoDevice = true;
        AudioOutputManager audio(m.hw);
        audio.setSelected({"usb.dac", "builtin"});
        audio.startSync();
        QCOMPARE(audio.statusText(), QStringLiteral("Couldn't create Multi-Output (error 0)."));
        QVERIFY(!audio.isSyncing());
    }
    {
        Machine m;
        // Fails only the set of the default-output selector on the system object. Creation
        // succeeds, so the new aggregate must be destroyed again, leaving one destruction and ID
        // 0. The previous default UID is still recorded from before the switch.
        m.hw.fault = [](SimAudio::Op op, AudioObjectID object, const AudioPropertyAddress &a) {
            return failing(op, object == Audio::systemObject ? a.selector : 0, 1, SimAudio::Op::Set,
                           Audio::defaultOutputDevice);
        };
        AudioOutputManager audio(m.hw);
        audio.setSelected({"usb.dac", "builtin"});
        audio.startSync();
        QCOMPARE(audio.statusText(), QStringLiteral("Couldn't switch the system output."));
        QCOMPARE(m.hw.destroyed.size(), 1);
        QCOMPARE(audio.aggregateID(), 0u);
        QVERIFY(!audio.isSyncing());
        QCOMPARE(audio.previousDefaultUID(), std::optional<QString>("builtin"));
        QCOMPARE(m.hw.defaultOutput, m.speakers);
        // Nothing runs, so a stop changes nothing, not even the message.
        audio.stopSync();
        QCOMPARE(audio.statusText(), QStringLiteral("Couldn't switch the system output."));
    }
}

void TestAudioOutputManager::stopRestoresAndDestroys()
{
    Machine m;
    m.hw.defaultOutput = m.dac;
    AudioOutputManager audio(m.hw);
    audio.setSelected({"usb.dac", "builtin"});
    audio.startSync();
    const AudioObjectID aggregate = audio.aggregateID();
    audio.stopSync();
    QCOMPARE(m.hw.defaultOutput, m.dac);
    QCOMPARE(m.hw.destroyed, QList<AudioObjectID>{aggregate});
    // The default moved away before the aggregate went.
    const auto sent = [&](SimAudio::Op op, AudioObjectID object, double value) {
        for (qsizetype i = 0; i < m.hw.calls.size(); ++i) {
            const SimAudio::Call &c = m.hw.calls[i];
            if (c.op == op && c.object == object && c.value == value)
                return i;
        }
        return qsizetype(-1);
    };
    // The restore is a set on the system object whose value is the DAC's ID, the default before
    // the start.
    const qsizetype restore = sent(SimAudio::Op::Set, Audio::systemObject, double(m.dac));
    const qsizetype destroy = sent(SimAudio::Op::Destroy, aggregate, 0);
    QVERIFY(restore >= 0);
    QVERIFY(destroy >= 0);
    QVERIFY2(restore < destroy, "the aggregate went while it was the system output");
    QVERIFY(!audio.isSyncing());
    QCOMPARE(audio.statusText(), QString());
    QCOMPARE(audio.previousDefaultUID(), std::nullopt);
    // Stopping clears the run state (status text, previous default) but keeps the user's selection
    // for the next start.
    QCOMPARE(audio.selected().size(), 2); // ticks survive
}

void TestAudioOutputManager::stopWithPreviousGone()
{
    Machine m;
    m.hw.defaultOutput = m.dac;
    AudioOutputManager audio(m.hw);
    audio.setSelected({"usb.dac", "builtin"});
    audio.startSync();
    // The previous default was unplugged during the sync, so stop falls back to the built-in
    // output.
    m.hw.devices.removeIf([&](const SimAudio::Device &d) { return d.id == m.dac; });
    audio.stopSync();
    QCOMPARE(m.hw.defaultOutput, m.speakers); // the built-in output

    // Without a built-in output, the first listed one.
    Machine m2;
    // Without built-in speakers, the fallback is the first output in sorted order. USB sorts
    // before Bluetooth, so the DAC takes over.
    m2.hw.devices.removeIf([&](const SimAudio::Device &d) { return d.id == m2.speakers; });
    m2.hw.defaultOutput = m2.kitchen;
    AudioOutputManager audio2(m2.hw);
    audio2.setSelected({"usb.dac", "bt.kitchen"});
    audio2.startSync();
    m2.hw.devices.removeIf([&](const SimAudio::Device &d) { return d.id == m2.kitchen; });
    audio2.stopSync();
    QCOMPARE(m2.hw.defaultOutput, m2.dac);
}

void TestAudioOutputManager::reapOrphansAtStart()
{
    Machine m;
    // Both leftovers carry the sync UID prefix. The second has another name and transport and is
    // still destroyed, so the match is on the UID alone; destruction follows listing order.
    const AudioObjectID orphan = m.hw.addOutput("com.tavlo.sync.OLD", "Tavlo Multi-Output", Audio::transportAggregate).id;
    const AudioObjectID other = m.hw.addOutput("com.tavlo.sync.OTHER", "Odd", Audio::transportUSB).id;
    m.hw.defaultOutput = orphan;
    AudioOutputManager audio(m.hw);
    QCOMPARE(m.hw.destroyed, (QList<AudioObjectID>{orphan, other}));
    // The orphan was the system default, so before destroying it the default moves to the built-in
    // output. The system volume is then read from that output.
    QCOMPARE(m.hw.defaultOutput, m.speakers);
    QCOMPARE(audio.outputs().size(), 3);
    QVERIFY(audio.hasSystemVolume()); // read after the switch

    // An orphan that is not the default leaves the default alone.
    Machine m2;
    m2.hw.addOutput("com.tavlo.sync.OLD", "Tavlo Multi-Output", Audio::transportAggregate);
    m2.hw.defaultOutput = m2.dac;
    AudioOutputManager audio2(m2.hw);
    QCOMPARE(m2.hw.defaultOutput, m2.dac);
}

void TestAudioOutputManager::writesOneInFlightLatestWins()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    const AudioOutput speakers = audio.outputs()[0];
    const AudioOutput dac = audio.outputs()[1];
    // From here, answers wait in a queue, so each device keeps its first request in flight.
    m.hw.holdAnswers = true;
    // A drag on the DAC's row: each move is published at once.
    for (double v : {0.1, 0.2, 0.3, 0.4}) {
        audio.setVolume(dac, v);
        // The published value follows every move at once, even though the hardware has not
        // answered.
        QCOMPARE(audio.volumes().value("usb.dac"), v);
    }
    // The system slider and the system output's row share one device.
    audio.setSystemVolume(0.5);
    audio.setVolume(speakers, 0.65);
    QCOMPARE(audio.systemVolume(), 0.65);
    // One request per device is on its way; nothing has taken effect.
    QCOMPARE(m.hw.heldAnswers(), 2);
    QCOMPARE(m.hw.find(m.dac)->outputVolume[0].value, 0.45f);

    m.hw.releaseAnswers();
    QList<double> dacWrites, speakerWrites;
    for (const auto &w : m.volumeWrites())
        (w.object == m.dac ? dacWrites : speakerWrites) << w.value;
    // Of the DAC's four moves only the first (sent at once) and the last (latest pending) reach
    // the hardware; 0.2 and 0.3 are dropped.
    QCOMPARE(dacWrites, (QList<double>{double(0.1f), double(0.4f)}));
    // The system slider and the speakers' row feed one queue, so 0.65 replaced nothing sent and
    // followed 0.5.
    QCOMPARE(speakerWrites, (QList<double>{double(0.5f), double(0.65f)}));
    QCOMPARE(m.hw.find(m.dac)->outputVolume[0].value, 0.4f);
    QCOMPARE(m.hw.heldAnswers(), 0);

    // Once answered, the next move goes out at once.
    audio.setVolume(dac, 0.7);
    QCOMPARE(m.hw.heldAnswers(), 1);
}

void TestAudioOutputManager::refusedElementAnsweredLater()
{
    Machine m;
    // Every set of a main element is refused, so each system-volume write must retry on channel 1.
    m.hw.fault = [](SimAudio::Op op, AudioObjectID, const AudioPropertyAddress &a) {
        return op == SimAudio::Op::Set && a.element == 0 ? 1 : 0;
    };
    AudioOutputManager audio(m.hw);
    m.hw.holdAnswers = true;
    audio.setSystemVolume(0.4);
    audio.setSystemVolume(0.45);
    // The second value waits behind the first, so only one answer is held.
    QCOMPARE(m.hw.heldAnswers(), 1);
    m.hw.releaseAnswers();
    // Each value went to the main element, was refused there, then to channel 1.
    QList<double> sent;
    for (const SimAudio::Call &c : std::as_const(m.hw.calls))
        if (c.op == SimAudio::Op::Set)
            sent << c.value;
    // Each value is sent twice, first to element 0 and refused, then to channel 1. The retry
    // happens only after the refusal's answer, and the pending 0.45 follows only after that.
    QCOMPARE(sent, (QList<double>{double(0.4f), double(0.4f), double(0.45f), double(0.45f)}));
    QCOMPARE(m.volumeWrites().size(), 2);
    QCOMPARE(m.volumeWrites()[1].address.element, 1u);
    QCOMPARE(m.hw.find(m.speakers)->outputVolume[1].value, 0.45f);
}

void TestAudioOutputManager::startWaitsForTheAnswers()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    audio.setSelected({"usb.dac", "builtin"});
    m.hw.holdAnswers = true;
    // Counts isSyncingChanged emissions; a second start while the first is pending must not emit
    // again.
    QSignalSpy syncing(&audio, &AudioOutputManager::isSyncingChanged);
    audio.startSync();
    // With answers held, the start has not finished: not syncing yet, and no status text.
    QVERIFY(!audio.isSyncing());
    QCOMPARE(audio.statusText(), QString());
    audio.startSync(); // a second press while the server works on the first
    m.hw.releaseAnswers();
    // The second press created no second aggregate, and the signal fired once, when the answers
    // arrived.
    QCOMPARE(m.hw.created.size(), 1);
    QVERIFY(audio.isSyncing());
    QCOMPARE(syncing.size(), 1);
    QCOMPARE(audio.statusText(), QStringLiteral("Playing on 2 speakers at once."));
    QCOMPARE(m.hw.defaultOutput, audio.aggregateID());

    // A refusal that arrives later is reported when it arrives.
    audio.stopSync();
    // Flushes the stop's own queued answers before the next start is checked.
    m.hw.releaseAnswers();
    m.hw.fault = [](SimAudio::Op op, AudioObjectID, const AudioPropertyAddress &) {
        return op == SimAudio::Op::Create ? 35 : 0;
    };
    audio.startSync();
    QCOMPARE(audio.statusText(), QString());
    m.hw.releaseAnswers();
    // The create refusal (35) is reported only when its answer is released; before that the status
    // stays empty.
    QCOMPARE(audio.statusText(), QStringLiteral("Couldn't create Multi-Output (error 35)."));
    QVERIFY(!audio.isSyncing());
}

void TestAudioOutputManager::quitDuringAStart()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    audio.setSelected({"usb.dac", "builtin"});
    m.hw.holdAnswers = true;
    audio.startSync();
    // Stop before the server answered: once answers arrive, the aggregate is created and at once
    // destroyed, and the default stays on the speakers.
    audio.stopSync(); // the shell's stop at quit, before the server answered
    m.hw.releaseAnswers();
    QCOMPARE(m.hw.created.size(), 1);
    QCOMPARE(m.hw.destroyed.size(), 1);
    // The created UID no longer resolves, so no aggregate is left behind.
    QVERIFY(!m.hw.findUID(m.hw.created[0]["uid"].toString()));
    QCOMPARE(m.hw.defaultOutput, m.speakers);
    QVERIFY(!audio.isSyncing());
}

void TestAudioOutputManager::resetReapsAndRefreshes()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    audio.setSelected({"usb.dac", "builtin"});
    audio.startSync();
    const AudioObjectID running = audio.aggregateID();
    // The server came back with a leftover of an earlier run and a new sink.
    const AudioObjectID orphan = m.hw.addOutput("com.tavlo.sync.OLD", "Tavlo Multi-Output", Audio::transportAggregate).id;
    m.hw.addOutput("usb.new", "New DAC", Audio::transportUSB);
    // A simulated server restart. The manager reaps leftovers by UID prefix but skips its own
    // running aggregate. Its listing then holds speakers, DAC, kitchen and the new USB output, but
    // not the aggregate.
    m.hw.reset();
    QCOMPARE(m.hw.destroyed, QList<AudioObjectID>{orphan}); // not the running sync's own
    QCOMPARE(audio.outputs().size(), 4);
    QCOMPARE(audio.aggregateID(), running);
    audio.stopSync();
    // The running aggregate is destroyed only by the explicit stop, after the orphan.
    QCOMPARE(m.hw.destroyed, (QList<AudioObjectID>{orphan, running}));
}

void TestAudioOutputManager::serverThatDoesNotAnswer_data()
{
    // What the device list answers with.
    QTest::addColumn<OSStatus>("status");
    QTest::addColumn<bool>("answers");
    // notRunning means no server at all. unknownProperty is a refusal, which still counts as a
    // server that answers.
    QTest::newRow("no sound server") << Audio::notRunning << false;
    // A server that refuses the list is there all the same.
    QTest::newRow("a refusing server") << Audio::unknownProperty << true;
}

void TestAudioOutputManager::serverThatDoesNotAnswer()
{
    QFETCH(OSStatus, status);
    QFETCH(bool, answers);
    Machine m;
    // Fails only the size query of the device list; every other operation succeeds.
    m.hw.fault = [status](SimAudio::Op op, AudioObjectID, const AudioPropertyAddress &a) {
        return op == SimAudio::Op::GetSize && a.selector == Audio::devices ? status : 0;
    };
    AudioOutputManager audio(m.hw);
    QCOMPARE(audio.serverAnswers(), answers);
    QVERIFY(audio.outputs().isEmpty());
    QCOMPARE(audio.serverText().isEmpty(), answers);
    // Both cases list no outputs but give different empty-list texts; only the absent server sets
    // serverText.
    QCOMPARE(audio.noOutputsText(), answers ? QStringLiteral("No output devices found")
                                            : QStringLiteral("No outputs without a sound server"));
    if (!answers)
        QCOMPARE(audio.serverText(), QStringLiteral("No sound server answers. Tavlo connects when one starts."));

    // The server comes (back): the texts go with the next listing.
    QSignalSpy changed(&audio, &AudioOutputManager::serverAnswersChanged);
    m.hw.fault = nullptr;
    m.hw.reset();
    QVERIFY(audio.serverAnswers());
    // serverAnswersChanged fires only when the value flips, so the refusing server, which already
    // answered, emits nothing.
    QCOMPARE(changed.count(), answers ? 0 : 1);
    QVERIFY(audio.serverText().isEmpty());
    QCOMPARE(audio.outputs().size(), 3);
    QVERIFY(audio.hasSystemVolume());
}

// The speakers saved for a speaker sync are ticked, not played: those
// listed at once, the others when they appear; a sound server that goes
// away takes none of them with it.
void TestAudioOutputManager::chosenAgainAtStart()
{
    Machine m;
    AudioOutputManager audio(m.hw);
    // Only UIDs listed now become ticked, but chosen keeps the absent one for later; no sync is
    // started.
    audio.chooseAgain({"usb.dac", "bt.headphones"});
    QCOMPARE(audio.selected(), QSet<QString>{"usb.dac"});
    QCOMPARE(audio.chosen(), (QSet<QString>{"usb.dac", "bt.headphones"}));
    QVERIFY(!audio.isSyncing());
    QVERIFY(m.hw.created.isEmpty());

    m.hw.addOutput("bt.headphones", "Headphones", Audio::transportBluetooth);
    // The output appearing on a later refresh is ticked from chosen.
    audio.refresh();
    QCOMPARE(audio.selected(), (QSet<QString>{"usb.dac", "bt.headphones"}));

    // The server goes away and comes back.
    m.hw.fault = [](SimAudio::Op op, AudioObjectID, const AudioPropertyAddress &a) {
        // While the device list reports no server, the selection empties but chosen is kept, so
        // both come back when the server returns.
        return op == SimAudio::Op::GetSize && a.selector == Audio::devices ? Audio::notRunning : 0;
    };
    audio.refresh();
    QVERIFY(audio.selected().isEmpty());
    QCOMPARE(audio.chosen(), (QSet<QString>{"usb.dac", "bt.headphones"}));
    m.hw.fault = {};
    audio.refresh();
    QCOMPARE(audio.selected(), (QSet<QString>{"usb.dac", "bt.headphones"}));

    // Unplugged while the server answers: no longer chosen, as before.
    m.hw.devices.removeIf([](const SimAudio::Device &d) { return d.uid == "bt.headphones"; });
    audio.refresh();
    // Removal seen while the server answers drops the UID from chosen for good.
    QCOMPARE(audio.chosen(), QSet<QString>{"usb.dac"});
    // A whole new choice forgets what an earlier one awaited.
    audio.chooseAgain({"gone"});
    audio.setSelected({"builtin"});
    // A direct setSelected replaces chosen with the new selection, dropping the absent "gone".
    QCOMPARE(audio.chosen(), QSet<QString>{"builtin"});
}

QTEST_GUILESS_MAIN(TestAudioOutputManager)
#include "tst_audiooutputmanager.moc"
