// The PulseAudio backend and the sound models against a real, private
// PulseAudio server that each test starts in its own folder, with null sinks
// and a null source. pactl is the independent client that checks the server.
#include "platform/linux/pulseaudio.h"
#include "sound/audiodevices.h"
#include "sound/audioproperties.h"
#include "sound/audiooutputmanager.h"
#include "sound/inputmutemanager.h"

#include "support/pulseserver.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include "support/outputnames.h"

#include <QTest>
#include <QThread>

namespace {

const QStringList standardModules{
    QStringLiteral("module-null-sink sink_name=builtin_out "
                   "sink_properties='device.description=Speakers device.form_factor=internal'"),
    QStringLiteral("module-null-sink sink_name=zeta_out sink_properties=device.description=Zeta"),
    QStringLiteral("module-null-sink sink_name=alpha_out sink_properties=device.description=alpha"),
    QStringLiteral("module-null-source source_name=mic_in"),
};

// Waits until the backend's mirror shows what the server now holds.
template <typename F>
bool eventually(F condition, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Unplugs a null sink: unloads the module that made it.
void unloadModuleOf(const PulseServer &server, const QString &sink)
{
    const QString line = server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
                             .split(u'\n')
                             .filter(QStringLiteral("sink_name=") + sink)
                             .value(0);
    server.pactl({QStringLiteral("unload-module"), line.section(u'\t', 0, 0)});
}


} // namespace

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
    void serverRestart();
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
    QCOMPARE(outputs[1].uid, QStringLiteral("zeta_out"));
    // The null source is an input; monitors are no devices at all.
    const auto mic = AudioDevices::deviceID(hw, QStringLiteral("mic_in"));
    QVERIFY(mic);
    QCOMPARE(AudioDevices::outputChannels(hw, *mic), 0);
    QVERIFY(!AudioDevices::deviceID(hw, QStringLiteral("zeta_out.monitor")));
    QCOMPARE(AudioDevices::volumeElements(hw, outputs[0].id), (QList<uint32_t>{0, 1, 2}));
}

void TestPulseAudio::volumesGoToTheServer()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    server.pactl({"set-default-sink", "zeta_out"});
    QVERIFY(eventually([&] { return AudioProperties::defaultOutput(hw) == AudioDevices::deviceID(hw, "zeta_out"); }));
    AudioOutputManager audio(hw);
    const AudioOutput alpha = audio.outputs()[2];
    audio.setVolume(alpha, 0.3);
    QVERIFY2(server.pactl({"get-sink-volume", "alpha_out"}).contains(QLatin1String("30%")),
             qPrintable(server.pactl({"get-sink-volume", "alpha_out"})));

    audio.setSystemVolume(0.55);
    QVERIFY(server.pactl({"get-sink-volume", "zeta_out"}).contains(QLatin1String("55%")));
    QCOMPARE(audio.volumes().value("zeta_out"), 0.55);

    // A change made elsewhere shows at the next refresh.
    server.pactl({"set-sink-volume", "alpha_out", "45%"});
    QVERIFY(eventually([&] {
        audio.refresh();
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
    QCOMPARE(audio.statusText(), QStringLiteral("Playing on 2 speakers at once."));
    QVERIFY(audio.isSyncing());

    const QString defaultSink = server.pactl({"get-default-sink"});
    QVERIFY2(defaultSink.startsWith(QLatin1String("com.tavlo.sync.")), qPrintable(defaultSink));
    const QString sinks = server.pactl({"list", "sinks"});
    QVERIFY(sinks.contains(QLatin1String("Description: Tavlo Multi-Output")));
    const QString modules = server.pactl({"list", "short", "modules"});
    QVERIFY(modules.contains(QLatin1String("module-combine-sink")));
    QVERIFY(modules.contains(QLatin1String("slaves=builtin_out,zeta_out")));
    // The combined sink is not among the outputs.
    audio.refresh();
    QCOMPARE(audio.outputs().size(), 3);

    audio.stopSync();
    QCOMPARE(server.pactl({"get-default-sink"}), QStringLiteral("alpha_out"));
    QVERIFY(!server.pactl({"list", "short", "modules"}).contains(QLatin1String("module-combine-sink")));
    QVERIFY(!audio.isSyncing());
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
    QVERIFY(!audio.isSyncing());
    QVERIFY2(audio.statusText().startsWith(QLatin1String("Couldn't create Multi-Output (error ")),
             qPrintable(audio.statusText()));
    QVERIFY(!server.pactl({"list", "short", "modules"}).contains(QLatin1String("module-combine-sink")));

    // Names that would change the module's arguments never reach the server.
    QVariantMap evil{{Audio::aggregateUID, "com.tavlo.sync.X slaves=zeta_out"},
                     {Audio::aggregateName, "Tavlo Multi-Output"},
                     {Audio::aggregateSubDevices, QVariantList{QVariantMap{{Audio::subDeviceUID, "zeta_out"}}}}};
    AudioObjectID id = 0;
    QVERIFY(hw.createAggregateDevice(evil, &id) != 0);
    QVERIFY(!server.pactl({"list", "short", "modules"}).contains(QLatin1String("module-combine-sink")));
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
    QVERIFY(!server.pactl({"list", "short", "modules"}).contains(QLatin1String("module-combine-sink")));
    QCOMPARE(server.pactl({"get-default-sink"}), QStringLiteral("builtin_out"));
    QCOMPARE(audio.outputs().size(), 3);
}

void TestPulseAudio::defaultSourceMuted()
{
    PulseServer server(standardModules);
    server.pactl({"set-default-source", "mic_in"});
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    InputMuteManager mute(hw);
    mute.refresh();
    QVERIFY(mute.isSupported());
    QVERIFY(!mute.isMuted());
    mute.setMuted(true);
    QCOMPARE(server.pactl({"get-source-mute", "mic_in"}), QStringLiteral("Mute: yes"));
    QVERIFY(!mute.savedVolume()); // the switch did it, not the volume
    mute.setMuted(false);
    QCOMPARE(server.pactl({"get-source-mute", "mic_in"}), QStringLiteral("Mute: no"));
}

void TestPulseAudio::serverRestart()
{
    PulseServer server(standardModules);
    PulseAudio hw(server.address());
    QVERIFY(hw.waitForSync(5000));
    AudioOutputManager audio(hw);
    QCOMPARE(audio.outputs().size(), 3);

    server.stop();
    QVERIFY(eventually([&] { return !hw.isSynced(); }));
    audio.refresh();
    QVERIFY(audio.outputs().isEmpty());
    QElapsedTimer t;
    t.start();
    audio.setSystemVolume(0.4); // answers at once: nobody to wait for
    audio.setSelected({"zeta_out", "alpha_out"});
    audio.startSync();
    QVERIFY(t.elapsed() < 1000);
    QVERIFY(!audio.isSyncing());

    server.start();
    QVERIFY(eventually([&] { return hw.isSynced(); }, 35000)); // the next attempt, after its back-off
    audio.refresh();
    QCOMPARE(names(audio.outputs()), (QStringList{"Speakers", "Zeta", "alpha"}));
}

QTEST_GUILESS_MAIN(TestPulseAudio)
#include "tst_pulseaudio.moc"
