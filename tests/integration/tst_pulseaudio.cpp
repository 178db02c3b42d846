// The PulseAudio backend and the sound models against a real, private
// PulseAudio server that each test starts in its own folder, with null sinks
// and a null source. pactl is the independent client that checks the server.
#include "platform/linux/pulseaudio.h"
#include "platform/linux/pulsemodule.h"
#include "sound/audiodevices.h"
#include "sound/audioproperties.h"
#include "sound/audiooutputmanager.h"
#include "sound/inputmutemanager.h"

#include "support/pulseserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include "support/outputnames.h"

#include <QTest>
#include <QThread>

namespace {

// Three null sinks and one null source, given as module lines for PulseServer.
// idsNeverNameAnotherDeviceAfterRestart swaps entries 1 and 2 so that the server's indices change.
const QStringList standardModules{
    QStringLiteral("module-null-sink sink_name=builtin_out "
                   "sink_properties='device.description=Speakers device.form_factor=internal'"),
    QStringLiteral("module-null-sink sink_name=zeta_out sink_properties=device.description=Zeta"),
    QStringLiteral("module-null-sink sink_name=alpha_out sink_properties=device.description=alpha"),
    QStringLiteral("module-null-source source_name=mic_in"),
};

// Waits until the server or the backend's mirror shows what was asked,
// taking the answers that come back meanwhile.
template <typename F>
bool eventually(F condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        // qWait processes events, so the backend's replies arrive while the loop waits. The 10 ms
        // step and 5 s limit are tighter than in the PipeWire test.
        QTest::qWait(10);
    }
    return true;
}

bool combined(const PulseServer &server)
{
    return server.pactl({"list", "short", "modules"}).contains(QLatin1String("module-combine-sink"));
}

// Unplugs a null sink: unloads the module that made it.
void unloadModuleOf(const PulseServer &server, const QString &sink)
{
    // Takes the first module line whose arguments contain sink_name=<sink>; its first
    // tab-separated field is the module index.
    const QString line = server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
                             .split(u'\n')
                             .filter(QStringLiteral("sink_name=") + sink)
                             .value(0);
    server.pactl({QStringLiteral("unload-module"), line.section(u'\t', 0, 0)});
}


} // namespace

// Each case starts its own PulseServer from standardModules and destroys it when the case returns,
// so no cleanup slot is needed between cases.
class TestPulseAudio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listingAndOrder();
    void volumesGoToTheServer();
    void syncCombinesAndRestores();
    void refusedMemberLeavesNothingBehind();
    void leftoverIsReapedAtStart();
    void defaultSourceMuted();
    void wholePercentsReadAsSet();
    void unansweringServerHoldsOneWritePerDevice();
    void serverDiesMidCall();
    void lateCombinedSinkIsUnloaded();
    void idsNeverNameAnotherDeviceAfterRestart();
    void programLoadsTheBackendFromItsModule();
    void withoutTheModuleThereAreNoDevices();
};

void TestPulseAudio::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        QSKIP("pulseaudio is not installed");
}

void TestPulseAudio::listingAndOrder()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    const QList<AudioOutput> outputs = AudioDevices::enumerateOutputs(hw, AudioOutputManager::aggregatePrefix);
    QCOMPARE(names(outputs), (QStringList{"Speakers", "Zeta", "alpha"}));
    QVERIFY(outputs[0].isBuiltIn);
    // An output's uid is the sink name.
    QCOMPARE(outputs[1].uid, QStringLiteral("zeta_out"));
    // The null source is an input; monitors are no devices at all.
    const auto mic = AudioDevices::deviceID(hw, QStringLiteral("mic_in"));
    QVERIFY(mic);
    // A source has no output channels, so mic_in counts as an input device.
    QCOMPARE(AudioDevices::outputChannels(hw, *mic), 0);
    // A sink's monitor source gets no device ID at all.
    QVERIFY(!AudioDevices::deviceID(hw, QStringLiteral("zeta_out.monitor")));
    QCOMPARE(AudioDevices::volumeElements(hw, outputs[0].id), (QList<uint32_t>{0, 1, 2}));
}

void TestPulseAudio::volumesGoToTheServer()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    server.pactl({"set-default-sink", "zeta_out"});
    // Wait until the backend's mirror has the new default before building the manager, so that the
    // system volume targets zeta_out.
    QVERIFY(eventually([&] { return AudioProperties::defaultOutput(hw) == AudioDevices::deviceID(hw, "zeta_out"); }));
    AudioOutputManager audio(hw);
    const AudioOutput alpha = audio.outputs()[2];
    audio.setVolume(alpha, 0.3);
    QVERIFY2(eventually([&] { return server.pactl({"get-sink-volume", "alpha_out"}).contains(QLatin1String("30%")); }),
             qPrintable(server.pactl({"get-sink-volume", "alpha_out"})));

    audio.setSystemVolume(0.55);
    QVERIFY(eventually([&] { return server.pactl({"get-sink-volume", "zeta_out"}).contains(QLatin1String("55%")); }));
    QCOMPARE(audio.volumes().value("zeta_out"), 0.55);

    // A change made elsewhere shows at the next refresh.
    server.pactl({"set-sink-volume", "alpha_out", "45%"});
    QVERIFY(eventually([&] {
        audio.refresh();
        // The read value only has to come within 0.005 of 0.45.
        return qAbs(audio.volumes().value("alpha_out") - 0.45) < 0.005;
    }));
    QVERIFY(audio.hasSystemVolume());

    // A sink that vanished between a refresh and a write fails soft.
    unloadModuleOf(server, QStringLiteral("alpha_out"));
    QVERIFY(eventually([&] { return !AudioDevices::deviceID(hw, "alpha_out"); }));
    audio.setVolume(alpha, 0.8);
    QCOMPARE(audio.volumes().value("alpha_out"), 0.8);
    audio.refresh();
    QVERIFY(!audio.volumes().contains("alpha_out"));
}

void TestPulseAudio::syncCombinesAndRestores()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    server.pactl({"set-default-sink", "alpha_out"});
    QVERIFY(eventually([&] { return AudioProperties::defaultOutput(hw) == AudioDevices::deviceID(hw, "alpha_out"); }));
    AudioOutputManager audio(hw);
    audio.setSelected({"zeta_out", "builtin_out"});
    audio.startSync();
    // Once isSyncing is true, the default has already moved, because the default is read below
    // without any wait.
    QVERIFY(eventually([&] { return audio.isSyncing(); }));
    QCOMPARE(audio.statusText(), QStringLiteral("Playing on 2 speakers at once."));

    const QString defaultSink = server.pactl({"get-default-sink"});
    QVERIFY2(defaultSink.startsWith(QLatin1String("com.tavlo.sync.")), qPrintable(defaultSink));
    const QString sinks = server.pactl({"list", "sinks"});
    QVERIFY(sinks.contains(QLatin1String("Description: Tavlo Multi-Output")));
    const QString modules = server.pactl({"list", "short", "modules"});
    QVERIFY(modules.contains(QLatin1String("module-combine-sink")));
    // Slaves are listed builtin_out then zeta_out, even though they were selected as zeta then
    // builtin.
    QVERIFY(modules.contains(QLatin1String("slaves=builtin_out,zeta_out")));
    // The combined sink is not among the outputs.
    audio.refresh();
    QCOMPARE(audio.outputs().size(), 3);

    audio.stopSync();
    QVERIFY(!audio.isSyncing());
    QVERIFY(eventually([&] { return !combined(server); }));
    // The default that was in place before the start is the one restored.
    QCOMPARE(server.pactl({"get-default-sink"}), QStringLiteral("alpha_out"));
}

void TestPulseAudio::refusedMemberLeavesNothingBehind()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    AudioOutputManager audio(hw);
    audio.setSelected({"zeta_out", "alpha_out"});
    // alpha goes away before the start: the server refuses to combine it.
    unloadModuleOf(server, QStringLiteral("alpha_out"));
    QVERIFY(eventually([&] { return !AudioDevices::deviceID(hw, "alpha_out"); }));
    audio.startSync();
    QVERIFY(eventually([&] { return !audio.statusText().isEmpty(); }));
    QVERIFY(!audio.isSyncing());
    QVERIFY2(audio.statusText().startsWith(QLatin1String("Couldn't create Multi-Output (error ")),
             qPrintable(audio.statusText()));
    QVERIFY(!combined(server));

    // Names that would change the module's arguments never reach the server.
    QVariantMap evil{{Audio::aggregateUID, "com.tavlo.sync.X slaves=zeta_out"},
                     {Audio::aggregateName, "Tavlo Multi-Output"},
                     {Audio::aggregateSubDevices, QVariantList{QVariantMap{{Audio::subDeviceUID, "zeta_out"}}}}};
    std::optional<OSStatus> answer;
    // Only the status is kept; the device ID passed to the callback is ignored.
    hw.createAggregateDevice(evil, [&](OSStatus status, AudioObjectID) { answer = status; });
    QVERIFY(eventually([&] { return answer.has_value(); }));
    QCOMPARE(*answer, OSStatus(PA_ERR_INVALID));
    QVERIFY(!combined(server));
}

void TestPulseAudio::leftoverIsReapedAtStart()
{
    PulseServer server(standardModules);
    server.pactl({"load-module", "module-combine-sink", "sink_name=com.tavlo.sync.LEFTOVER", "slaves=zeta_out,alpha_out"});
    server.pactl({"set-default-sink", "com.tavlo.sync.LEFTOVER"});
    QCOMPARE(server.pactl({"get-default-sink"}), QStringLiteral("com.tavlo.sync.LEFTOVER"));
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    AudioOutputManager audio(hw);
    QVERIFY(eventually([&] { return !combined(server); }));
    // After the leftover is unloaded, the default ends on builtin_out.
    QVERIFY(eventually([&] { return server.pactl({"get-default-sink"}) == QLatin1String("builtin_out"); }));
    QCOMPARE(audio.outputs().size(), 3);
}

void TestPulseAudio::defaultSourceMuted()
{
    PulseServer server(standardModules);
    // The default source is set before the backend connects.
    server.pactl({"set-default-source", "mic_in"});
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    InputMuteManager mute(hw);
    mute.refresh();
    QVERIFY(mute.isSupported());
    QVERIFY(!mute.isMuted());
    mute.setMuted(true);
    QVERIFY(eventually([&] { return mute.isMuted(); }));
    QCOMPARE(server.pactl({"get-source-mute", "mic_in"}), QStringLiteral("Mute: yes"));
    // An empty saved volume shows that the mute came from the source's mute switch, not from
    // lowering its volume.
    QVERIFY(!mute.savedVolume()); // the switch did it, not the volume
    mute.setMuted(false);
    QVERIFY(eventually([&] { return server.pactl({"get-source-mute", "mic_in"}) == QLatin1String("Mute: no"); }));
}

void TestPulseAudio::wholePercentsReadAsSet()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    AudioOutputManager audio(hw);
    for (const char *percent : {"37%", "29%", "70%", "1%"}) {
        server.pactl({"set-sink-volume", "alpha_out", percent});
        // For example, "37%" minus its last character is "37", which gives 37. The int()
        // truncation below means a reading of 0.3699 would give 36 and fail.
        const int expected = QByteArray(percent).chopped(1).toInt();
        QVERIFY2(eventually([&] {
                     audio.refresh();
                     return int(audio.volumes().value("alpha_out") * 100) == expected;
                 }),
                 qPrintable(QStringLiteral("%1 read as %2").arg(percent).arg(audio.volumes().value("alpha_out"))));
    }
}

// Writes go out without waiting: while the server answers nothing, each
// device has one write on its way and the latest value waiting behind it.
void TestPulseAudio::unansweringServerHoldsOneWritePerDevice()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    server.pactl({"set-default-sink", "zeta_out"});
    QVERIFY(eventually([&] { return AudioProperties::defaultOutput(hw) == AudioDevices::deviceID(hw, "zeta_out"); }));
    AudioOutputManager audio(hw);
    const AudioOutput alpha = audio.outputs()[2];

    // While the server is paused, five values go to alpha and five to the default sink (zeta).
    // Only one write per device is on its way (2 in all), and the manager already reports the
    // latest values: 0.1*5 = 0.5 and 0.05*5 = 0.25.
    server.pause();
    for (int i = 1; i <= 5; ++i) {
        audio.setVolume(alpha, 0.1 * i);
        audio.setSystemVolume(0.05 * i);
    }
    QCOMPARE(hw.requestsInFlight(), 2);
    QCOMPARE(audio.volumes().value("alpha_out"), 0.5);
    QCOMPARE(audio.systemVolume(), 0.25);

    server.resume();
    // After resume, the server ends at 50% and 25%, the last values set, not any value in between.
    QVERIFY(eventually([&] { return hw.requestsInFlight() == 0; }));
    QVERIFY(eventually([&] { return server.pactl({"get-sink-volume", "alpha_out"}).contains(QLatin1String("50%")); }));
    QVERIFY(eventually([&] { return server.pactl({"get-sink-volume", "zeta_out"}).contains(QLatin1String("25%")); }));
}

// A server that dies with requests on their way answers them all as failed.
void TestPulseAudio::serverDiesMidCall()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    AudioOutputManager audio(hw);
    const AudioOutput alpha = audio.outputs()[2];
    server.pause();
    // One write comes from the manager and one is a direct writeF32 on the same device, so 2
    // requests are in flight.
    audio.setVolume(alpha, 0.2);
    std::optional<OSStatus> answer;
    AudioProperties::writeF32(hw, alpha.id, {Audio::volumeScalar, Audio::scopeOutput, 0}, 0.3f,
                              [&](OSStatus status) { answer = status; });
    QCOMPARE(hw.requestsInFlight(), 2);
    server.crash();
    QVERIFY(eventually([&] { return answer.has_value(); }));
    // Every request still waiting is answered with PA_ERR_CONNECTIONTERMINATED, and none stays
    // counted.
    QCOMPARE(*answer, OSStatus(PA_ERR_CONNECTIONTERMINATED));
    QCOMPARE(hw.requestsInFlight(), 0);
    QVERIFY(eventually([&] { return audio.outputs().isEmpty(); })); // the rows follow the server
}

// A combined sink that comes after its start was given up is unloaded as
// soon as it appears: a failed sync leaves nothing behind.
void TestPulseAudio::lateCombinedSinkIsUnloaded()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address(), 300);
    QVERIFY(hw.waitForSync(5000));
    server.pactl({"set-default-sink", "alpha_out"});
    QVERIFY(eventually([&] { return AudioProperties::defaultOutput(hw) == AudioDevices::deviceID(hw, "alpha_out"); }));
    AudioOutputManager audio(hw);
    audio.setSelected({"zeta_out", "builtin_out"});
    server.pause();
    audio.startSync();
    QVERIFY(eventually([&] { return !audio.statusText().isEmpty(); }));
    // The start is given up while the server is paused, and the status text carries
    // PA_ERR_TIMEOUT.
    QCOMPARE(audio.statusText(), QStringLiteral("Couldn't create Multi-Output (error %1).").arg(PA_ERR_TIMEOUT));
    server.resume();
    // The server loads it now; it must go again at once.
    QVERIFY(eventually([&] { return hw.requestsInFlight() == 0 && !combined(server); }));
    QVERIFY(!server.pactl({"list", "short", "sinks"}).contains(QLatin1String("com.tavlo.sync.")));
    QCOMPARE(server.pactl({"get-default-sink"}), QStringLiteral("alpha_out"));
    QVERIFY(!audio.isSyncing());
}

void TestPulseAudio::idsNeverNameAnotherDeviceAfterRestart()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    AudioOutputManager audio(hw);
    QCOMPARE(names(audio.outputs()), (QStringList{"Speakers", "Zeta", "alpha"}));
    const AudioOutput zeta = audio.outputs()[1];
    QSet<AudioObjectID> before;
    for (const AudioOutput &o : audio.outputs())
        before << o.id;

    // Stopping the server empties the outputs and makes serverAnswers false.
    server.stop();
    QVERIFY(eventually([&] { return audio.outputs().isEmpty(); }));
    QVERIFY(!audio.serverAnswers());
    // Back with the sinks made in another order: the server's indices now
    // name other sinks.
    server.setModules({standardModules[0], standardModules[2], standardModules[1], standardModules[3]});
    server.start();
    // The rows come back by themselves, with IDs never seen before.
    QVERIFY(eventually([&] { return audio.outputs().size() == 3; }, 35000));
    QVERIFY(audio.serverAnswers());
    QCOMPARE(names(audio.outputs()), (QStringList{"Speakers", "Zeta", "alpha"}));
    // No new ID matches one from before the restart, so a stale row cannot reach the sink that now
    // has the old index.
    for (const AudioOutput &o : audio.outputs())
        QVERIFY2(!before.contains(o.id), qPrintable(o.name));

    // The stale row moves nothing; the fresh one moves Zeta only.
    audio.setVolume(zeta, 0.2);
    audio.setVolume(audio.outputs()[1], 0.6);
    QVERIFY(eventually([&] { return server.pactl({"get-sink-volume", "zeta_out"}).contains(QLatin1String("60%")); }));
    QVERIFY(server.pactl({"get-sink-volume", "alpha_out"}).contains(QLatin1String("100%")));
}

// The program itself takes the backend from tavlo-pulse.so, on the default
// server, through the same interface.
void TestPulseAudio::programLoadsTheBackendFromItsModule()
{
    PulseServer server(standardModules);
    // The variable is removed right after loadPulseAudio, so the server address has to be read
    // during the load.
    qputenv("PULSE_SERVER", server.address().toUtf8());
    const std::unique_ptr<AudioHardware> hw = loadPulseAudio();
    qunsetenv("PULSE_SERVER");
    // The AudioHardware interface has no waitForSync, so QTRY_COMPARE polls until the listing
    // matches.
    QTRY_COMPARE(names(AudioDevices::enumerateOutputs(*hw, AudioOutputManager::aggregatePrefix)),
                 (QStringList{"Speakers", "Zeta", "alpha"}));
    const auto zeta = AudioDevices::deviceID(*hw, QStringLiteral("zeta_out"));
    QVERIFY(zeta);
    std::optional<OSStatus> answer;
    const float half = 0.5f;
    // setPropertyData takes the value's size and a pointer to it; a status of 0 means the server
    // took the write.
    hw->setPropertyData(*zeta, {Audio::volumeScalar, Audio::scopeOutput, 0}, sizeof half, &half,
                        [&answer](OSStatus status) { answer = status; });
    QTRY_VERIFY(answer);
    QCOMPARE(*answer, 0);
    QVERIFY(server.pactl({"get-sink-volume", "zeta_out"}).contains(QLatin1String("50%")));
}

void TestPulseAudio::withoutTheModuleThereAreNoDevices()
{
    // The missing module is expected to log this warning, and ignoreMessage keeps that warning
    // from failing the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("tavlo-pulse.so could not be loaded"));
    // The module is looked up only in a folder that does not exist.
    const std::unique_ptr<AudioHardware> hw = loadPulseAudio({QDir::tempPath() + QStringLiteral("/no-such-folder")});
    QVERIFY(AudioDevices::enumerateOutputs(*hw, AudioOutputManager::aggregatePrefix).isEmpty());
    QVERIFY(!AudioDevices::serverAnswers(*hw));
    std::optional<OSStatus> answer;
    const float half = 0.5f;
    // With no module loaded, the callback has already run with a nonzero status by the time
    // setPropertyData returns, because it is checked without any wait.
    hw->setPropertyData(0x100, {Audio::volumeScalar, Audio::scopeOutput, 0}, sizeof half, &half,
                        [&answer](OSStatus status) { answer = status; });
    QVERIFY(answer);
    QVERIFY(*answer != 0);
}

QTEST_GUILESS_MAIN(TestPulseAudio)
#include "tst_pulseaudio.moc"
