// The PulseAudio backend and the sound models against a private PipeWire,
// WirePlumber and PipeWire's pulse server, started by the test with null
// sinks. pactl is the independent client that checks the server.
#include "platform/linux/pulseaudio.h"
#include "sound/audiodevices.h"
#include "sound/audiooutputmanager.h"
#include "sound/audioproperties.h"

#include "support/outputnames.h"
#include "support/pipewireserver.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// Polls the condition every 20 ms until it holds, and gives up once more than `ms` have passed (10
// s by default, which is twice the PulseAudio test's limit). The condition is checked before any
// wait, so a condition that already holds returns at once.
template <typename F>
bool eventually(F condition, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        // qWait runs the event loop, so the backend's asynchronous replies and server events
        // arrive while the loop waits.
        QTest::qWait(20);
    }
    return true;
}

} // namespace

// One PipeWire server is shared by every case: initTestCase starts it and cleanupTestCase destroys
// it. State that one case leaves on the server is seen by the next, which is why cleanup() runs
// after each case.
class TestPipeWire : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.reset(); }
    void cleanup();
    void listingAndOtherCombinedSinks();
    void volumes();
    void syncCombinesAndRestores();
    void leftoverIsReapedAtStart();

private:
    // True for any module-combine-sink on the server, whether the program loaded it or some other
    // client did.
    bool combined() const
    {
        return m_server->pactl({"list", "short", "modules"}).contains(QLatin1String("module-combine-sink"));
    }
    QString defaultSink() const { return m_server->pactl({"get-default-sink"}); }
    // Changes the default through pactl, then waits until the backend's own mirror reports the
    // same device ID. An AudioOutputManager built after this call then sees the new default.
    void setDefault(PulseAudio &hw, const QString &sink)
    {
        m_server->pactl({"set-default-sink", sink});
        QVERIFY(eventually([&] { return AudioProperties::defaultOutput(hw) == AudioDevices::deviceID(hw, sink); }));
    }

    std::unique_ptr<PipeWireServer> m_server;
};

void TestPipeWire::initTestCase()
{
    // The whole test is skipped, not failed, when any one of the listed tools is absent.
    if (!PipeWireServer::installed())
        QSKIP("pipewire, wireplumber, pipewire-pulse, dbus-daemon or pactl is not installed");
    m_server = std::make_unique<PipeWireServer>();
    QVERIFY2(m_server->isRunning(), "PipeWire's pulse server did not answer");
    // The internal form factor is what makes this sink the built-in output. The descriptions
    // "Speakers", "Zeta" and lower-case "alpha" are the names the listing assertions expect, in
    // that order.
    m_server->loadSink("builtin_out", {"module-null-sink", "sink_name=builtin_out",
                                        "sink_properties='device.description=Speakers device.form_factor=internal'"});
    m_server->loadSink("zeta_out", {"module-null-sink", "sink_name=zeta_out", "sink_properties=device.description=Zeta"});
    m_server->loadSink("alpha_out", {"module-null-sink", "sink_name=alpha_out", "sink_properties=device.description=alpha"});
    // alpha_out is loaded last, so its presence shows that every load went through; on failure the
    // message lists the sinks that do exist.
    QVERIFY2(m_server->sinkNames().contains("alpha_out"), qPrintable(m_server->sinkNames().join(u' ')));
}

// A failed case leaves no combined sink to the next.
void TestPipeWire::cleanup()
{
    // The first tab-separated field of each short module line is the module index, and that index
    // is what unload-module takes.
    for (const QString &line : m_server->pactl({"list", "short", "modules"}).split(u'\n')) {
        if (line.contains(QLatin1String("module-combine-sink")))
            m_server->pactl({"unload-module", line.section(u'\t', 0, 0)});
    }
    // Unloading finishes on the server after pactl returns, so the check waits for it.
    QVERIFY(eventually([&] { return !combined(); }));
}

void TestPipeWire::listingAndOtherCombinedSinks()
{
    // Another program's combined sink, as PipeWire makes it.
    const QString other = m_server->loadSink(
        "other_combined", {"module-combine-sink", "sink_name=other_combined", "slaves=zeta_out,alpha_out"});
    // The backend connects after the combined sink exists; waitForSync waits until the backend has
    // the server's initial state.
    PulseAudio hw(m_server->address());
    QVERIFY(hw.waitForSync(5000));
    const auto otherID = AudioDevices::deviceID(hw, "other_combined");
    QVERIFY(otherID);
    uint32_t transport = 0;
    // A combined sink made by another client still reports the aggregate transport type.
    AudioProperties::readU32(hw, *otherID, AudioProperties::address(Audio::transportType), &transport);
    QCOMPARE(transport, Audio::transportAggregate);

    // other_combined does not appear in the list even though its name lacks the aggregate prefix;
    // only the three null sinks are expected.
    const QList<AudioOutput> outputs = AudioDevices::enumerateOutputs(hw, AudioOutputManager::aggregatePrefix);
    QCOMPARE(names(outputs), (QStringList{"Speakers", "Zeta", "alpha"}));
    QVERIFY(outputs[0].isBuiltIn);
    QCOMPARE(AudioDevices::volumeElements(hw, outputs[1].id), (QList<uint32_t>{0, 1, 2}));
    m_server->pactl({"unload-module", other});
    QVERIFY(eventually([&] { return !combined(); }));
}

void TestPipeWire::volumes()
{
    PulseAudio hw(m_server->address());
    QVERIFY(hw.waitForSync(5000));
    // The default is moved to zeta_out before the manager is built, so the system volume acts on
    // zeta_out.
    setDefault(hw, "zeta_out");
    AudioOutputManager audio(hw);
    QCOMPARE(names(audio.outputs()), (QStringList{"Speakers", "Zeta", "alpha"}));
    // Index 2 is alpha because of the order asserted on the line above.
    const AudioOutput alpha = audio.outputs()[2];
    audio.setVolume(alpha, 0.3);
    QVERIFY2(eventually([&] { return m_server->pactl({"get-sink-volume", "alpha_out"}).contains(QLatin1String("30%")); }),
             qPrintable(m_server->pactl({"get-sink-volume", "alpha_out"})));
    audio.setSystemVolume(0.55);
    QVERIFY(eventually([&] { return m_server->pactl({"get-sink-volume", "zeta_out"}).contains(QLatin1String("55%")); }));
    QCOMPARE(audio.volumes().value("zeta_out"), 0.55);

    // A whole percent set elsewhere reads as that percent.
    m_server->pactl({"set-sink-volume", "alpha_out", "37%"});
    // Refresh on every poll, because a change made by pactl shows only at the next refresh.
    // Truncating with int() means that a reading such as 0.3699 would give 36 and fail, so the
    // read value must not fall below the percent that was set.
    QVERIFY(eventually([&] {
        audio.refresh();
        return int(audio.volumes().value("alpha_out") * 100) == 37;
    }));
    QVERIFY(audio.hasSystemVolume());
}

void TestPipeWire::syncCombinesAndRestores()
{
    PulseAudio hw(m_server->address());
    QVERIFY(hw.waitForSync(5000));
    // alpha_out is made the default first, so the check after stopSync can show that it comes
    // back.
    setDefault(hw, "alpha_out");
    AudioOutputManager audio(hw);
    // The selection is given as zeta then builtin, yet the module's slaves are listed as
    // builtin_out,zeta_out, so the slave order does not follow the selection order.
    audio.setSelected({"zeta_out", "builtin_out"});
    audio.startSync();
    // The answer to the start arrives asynchronously, so the status text stays empty until it
    // comes.
    QVERIFY2(eventually([&] { return !audio.statusText().isEmpty(); }), "no answer to the start");
    QCOMPARE(audio.statusText(), QStringLiteral("Playing on 2 speakers at once."));
    QVERIFY(audio.isSyncing());
    QVERIFY(eventually([&] { return defaultSink().startsWith(QLatin1String("com.tavlo.sync.")); }));
    QVERIFY(m_server->pactl({"list", "sinks"}).contains(QLatin1String("Description: Tavlo Multi-Output")));
    QVERIFY(m_server->pactl({"list", "short", "modules"}).contains(QLatin1String("slaves=builtin_out,zeta_out")));
    audio.refresh();
    // The combined sink is not counted among the outputs.
    QCOMPARE(audio.outputs().size(), 3);

    audio.stopSync();
    // isSyncing is false as soon as stopSync returns, but unloading the module and restoring the
    // default both happen later, hence the waits that follow.
    QVERIFY(!audio.isSyncing());
    QVERIFY(eventually([&] { return !combined(); }));
    QVERIFY(eventually([&] { return defaultSink() == QLatin1String("alpha_out"); }));
    QVERIFY(!m_server->sinkNames().join(u' ').contains(QLatin1String("com.tavlo.sync.")));
}

void TestPipeWire::leftoverIsReapedAtStart()
{
    // A combined sink carrying the program's prefix stands for one left over from an earlier run,
    // and it is made the default before the backend connects.
    m_server->loadSink("com.tavlo.sync.LEFTOVER",
                       {"module-combine-sink", "sink_name=com.tavlo.sync.LEFTOVER", "slaves=zeta_out,alpha_out"});
    m_server->pactl({"set-default-sink", "com.tavlo.sync.LEFTOVER"});
    QVERIFY(eventually([&] { return defaultSink() == QLatin1String("com.tavlo.sync.LEFTOVER"); }));
    PulseAudio hw(m_server->address());
    QVERIFY(hw.waitForSync(5000));
    // Building the manager is enough for it to unload the leftover sink and to move the default
    // off it, to builtin_out.
    AudioOutputManager audio(hw);
    QVERIFY(eventually([&] { return !combined(); }));
    QVERIFY(eventually([&] { return defaultSink() == QLatin1String("builtin_out"); }));
    QCOMPARE(names(audio.outputs()), (QStringList{"Speakers", "Zeta", "alpha"}));
}

QTEST_GUILESS_MAIN(TestPipeWire)
#include "tst_pipewire.moc"
