#include "platform/linux/pulseaudio.h"
#include "platform/sim/simaudio.h"
#include "sound/audiodevices.h"
#include "sound/audioproperties.h"

#include "support/outputnames.h"

#include <QTest>

namespace {
// UID prefix of the program's own aggregate devices; enumerateOutputs is given it and drops any
// output whose UID starts with it, whatever its transport.
const QString prefix = QStringLiteral("com.tavlo.sync.");

} // namespace

class TestAudioDevices : public QObject
{
    Q_OBJECT
private slots:
    void listingOrderAndExclusions();
    void sortIsOrdinalAfterNFC();
    void unreadableProperties();
    void volumeElementsAndLookups();
    void unreadableDeviceList();
    void emptyDeviceList();
    void channelCountsAreChecked_data();
    void channelCountsAreChecked();
    void zeroChannelSinkHasNoVolume();
    void combinedSinkNamesChecked_data();
    void combinedSinkNamesChecked();
    void wholePercentsOfTheServerScale();
};

// Inputs and aggregates are dropped, but an output of transport 0 is kept; "desk lamp" sorts after
// "Kitchen" because lowercase ASCII follows uppercase.
void TestAudioDevices::listingOrderAndExclusions()
{
    SimAudio hw;
    hw.addOutput("usb.dac", "Desk DAC", Audio::transportUSB);
    hw.addOutput("bt.kitchen", "Kitchen", Audio::transportBluetooth);
    hw.addOutput("lamp", "desk lamp", 0);
    hw.addInput("mic", "Microphone", Audio::transportBuiltIn);
    hw.addOutput(prefix + "LEFTOVER", "Tavlo Multi-Output", Audio::transportBuiltIn); // ours, whatever its type
    hw.addOutput("other.aggregate", "Someone's Aggregate", Audio::transportAggregate);
    hw.addOutput("builtin", "Speakers", Audio::transportBuiltIn);

    const QList<AudioOutput> outputs = AudioDevices::enumerateOutputs(hw, prefix);
    QCOMPARE(names(outputs), (QStringList{"Speakers", "Desk DAC", "Kitchen", "desk lamp"}));
    QVERIFY(outputs[0].isBuiltIn);
    QVERIFY(!outputs[1].isBuiltIn);
    QCOMPARE(outputs[0].uid, QStringLiteral("builtin"));
    QCOMPARE(outputs[0].id, hw.findUID("builtin")->id);
}

void TestAudioDevices::sortIsOrdinalAfterNFC()
{
    // Each entry gives id, UID, name and the built-in flag.
    QList<AudioOutput> outputs{
        {1, "a", "alpha", false},
        {2, "b", "Zeta", false},
        {3, "c", QString::fromUtf8("E\xCC\x81") + "cho", false}, // E + combining acute: É after NFC
        {4, "d", "Echo", false},
        {5, "e", "Zeta", false},                                 // same name: keeps its place
        {6, "f", QString::fromUtf8("\xF0\x9F\x94\x8A") + "Loud", false}, // beyond the BMP
        {7, "g", QString::fromUtf8("\xEF\xBC\xA1"), false},             // U+FF21, below it
        {8, "h", "zulu", true},
    };
    // Ties must keep their order, so the sort is stable: id 2 stays ahead of id 5.
    AudioDevices::sortOutputs(outputs);
    QList<AudioObjectID> ids;
    for (const AudioOutput &o : outputs)
        ids << o.id;
    // Built-in first; "Zeta" before "alpha"; É (U+00C9) after every ASCII
    // letter; U+FF21 before U+1F50A although UTF-16 would put it after.
    QCOMPARE(ids, (QList<AudioObjectID>{8, 4, 2, 5, 1, 3, 7, 6}));
}

// Each output breaks one property: name, transport, UID, UID presence, streams or channels; only
// the unreadable name (shown as "Unknown") and the unreadable transport keep an output listed.
void TestAudioDevices::unreadableProperties()
{
    SimAudio hw;
    SimAudio::Device &noName = hw.addOutput("noname", "x", Audio::transportUSB);
    noName.name.reset();
    SimAudio::Device &noType = hw.addOutput("notype", "Plain", Audio::transportBuiltIn);
    noType.transport.reset();
    SimAudio::Device &noUid = hw.addOutput("x", "No UID", Audio::transportUSB);
    noUid.uid.reset();
    SimAudio::Device &missingUid = hw.addOutput("y", "Missing UID", Audio::transportUSB);
    missingUid.uidMissing = true;
    SimAudio::Device &noStreams = hw.addOutput("z", "No Streams", Audio::transportUSB);
    noStreams.streamsUnreadable = true;
    SimAudio::Device &noChannels = hw.addOutput("w", "No Channels", Audio::transportUSB, 0);
    // Only its presence in the list matters.
    Q_UNUSED(noChannels)

    const QList<AudioOutput> outputs = AudioDevices::enumerateOutputs(hw, prefix);
    QCOMPARE(names(outputs), (QStringList{"Plain", "Unknown"}));
    QVERIFY(!outputs[0].isBuiltIn); // an unreadable transport is not built in
}

void TestAudioDevices::volumeElementsAndLookups()
{
    SimAudio hw;
    const AudioObjectID six = hw.addOutput("six", "Surround", Audio::transportUSB, 6).id;
    SimAudio::Device &broken = hw.addOutput("broken", "Broken", Audio::transportUSB);
    broken.streamsUnreadable = true;
    const AudioObjectID brokenID = broken.id;
    const AudioObjectID mic = hw.addInput("mic", "Mic", Audio::transportBuiltIn).id;
    SimAudio::Device &noUid = hw.addOutput("q", "Q", Audio::transportBuiltIn);
    noUid.uid.reset();
    const AudioObjectID noUidID = noUid.id;

    // Element 0 comes first, then one per channel, so six channels give 0 to 6; unreadable streams
    // or an input without output streams give 0 alone.
    QCOMPARE(AudioDevices::volumeElements(hw, six), (QList<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(AudioDevices::volumeElements(hw, brokenID), QList<uint32_t>{0});
    QCOMPARE(AudioDevices::volumeElements(hw, mic), QList<uint32_t>{0});
    QCOMPARE(AudioDevices::outputChannels(hw, six), 6);

    // An input-only device is found by its UID; an unreadable UID matches "".
    QCOMPARE(AudioDevices::deviceID(hw, "mic"), std::optional(mic));
    QCOMPARE(AudioDevices::deviceID(hw, "nothing"), std::nullopt);
    QCOMPARE(AudioDevices::deviceID(hw, ""), std::optional(noUidID));
    // The built-in output is found without its UID.
    QCOMPARE(AudioDevices::builtInOutputID(hw), std::optional(noUidID));
}

void TestAudioDevices::unreadableDeviceList()
{
    SimAudio hw;
    hw.addOutput("builtin", "Speakers", Audio::transportBuiltIn);
    // Status 5 is returned only for the size query of the system object's device list, so
    // allDeviceIDs fails and every lookup built on it comes back empty.
    hw.fault = [](SimAudio::Op op, AudioObjectID object, const AudioPropertyAddress &a) {
        return op == SimAudio::Op::GetSize && object == Audio::systemObject && a.selector == Audio::devices ? 5 : 0;
    };
    QVERIFY(!AudioDevices::allDeviceIDs(hw));
    QVERIFY(AudioDevices::enumerateOutputs(hw, prefix).isEmpty());
    QVERIFY(!AudioDevices::deviceID(hw, "builtin"));
    QVERIFY(!AudioDevices::builtInOutputID(hw));
}

// This test is built with the undefined-behaviour sanitizer: a copy from an
// empty list's null data would stop it.
void TestAudioDevices::emptyDeviceList()
{
    SimAudio sim;
    // An empty simulation yields a list holding zero IDs, not nullopt, and still counts as
    // answering.
    QCOMPARE(AudioDevices::allDeviceIDs(sim), std::optional(QList<AudioObjectID>{}));
    QVERIFY(AudioDevices::serverAnswers(sim));
    // A sound server that isn't there: no list at all, and it says why.
    PulseAudio pulse(QStringLiteral("unix:/nonexistent/tavlo-test"));
    QCOMPARE(AudioDevices::allDeviceIDs(pulse), std::nullopt);
    QVERIFY(!AudioDevices::serverAnswers(pulse));
    QVERIFY(AudioDevices::enumerateOutputs(pulse, prefix).isEmpty());
    // With no server, the default output reads as 0.
    QCOMPARE(AudioProperties::defaultOutput(pulse), 0u);
}

// Stream channels are summed, and a total over 256 counts as 0; {0xFFFFFFFF, 3} would wrap to 2 in
// 32-bit addition and must still be rejected.
void TestAudioDevices::channelCountsAreChecked_data()
{
    QTest::addColumn<QList<uint32_t>>("streams");
    QTest::addColumn<int>("channels");
    QTest::newRow("stereo") << QList<uint32_t>{2} << 2;
    QTest::newRow("two streams") << QList<uint32_t>{2, 6} << 8;
    QTest::newRow("at the cap") << QList<uint32_t>{128, 128} << 256;
    QTest::newRow("over the cap") << QList<uint32_t>{128, 129} << 0;
    QTest::newRow("all ones") << QList<uint32_t>{0xFFFFFFFF} << 0;
    QTest::newRow("int max") << QList<uint32_t>{0x7FFFFFFF} << 0;
    QTest::newRow("overflowing sum") << QList<uint32_t>{0x7FFFFFFF, 0x7FFFFFFF, 4} << 0;
    QTest::newRow("wraps to two") << QList<uint32_t>{0xFFFFFFFF, 3} << 0;
}

void TestAudioDevices::channelCountsAreChecked()
{
    QFETCH(QList<uint32_t>, streams);
    QFETCH(int, channels);
    SimAudio hw;
    SimAudio::Device &d = hw.addOutput("junk", "Junk", Audio::transportUSB);
    d.outputStreams = streams;
    const AudioObjectID id = d.id;
    QCOMPARE(AudioDevices::outputChannels(hw, id), channels);
    // A rejected device still reports element 0, hence channels + 1.
    QCOMPARE(AudioDevices::volumeElements(hw, id).size(), channels + 1);
    // A device of junk channels is no output.
    QCOMPARE(AudioDevices::enumerateOutputs(hw, prefix).size(), channels > 0 ? 1 : 0);
}

// libpulse aborts when asked to scale a volume of no channels.
void TestAudioDevices::zeroChannelSinkHasNoVolume()
{
    PulseAudio pulse(QStringLiteral("unix:/nonexistent/tavlo-test"));
    PulseAudio::Device sink;
    sink.name = QStringLiteral("empty");
    sink.description = QStringLiteral("Empty");
    sink.volume.channels = 0;
    // Injecting the sink adds it without a server, so deviceID can find it.
    pulse.injectDevice(sink);
    const auto id = AudioDevices::deviceID(pulse, QStringLiteral("empty"));
    QVERIFY(id);
    QCOMPARE(AudioDevices::outputChannels(pulse, *id), 0);
    const AudioPropertyAddress main{Audio::volumeScalar, Audio::scopeOutput, 0};
    std::optional<OSStatus> answer;
    // The status arrives through the callback; QTRY_VERIFY runs the event loop until it is set,
    // and it must be a failure.
    AudioProperties::writeF32(pulse, *id, main, 0.5f, [&](OSStatus s) { answer = s; });
    QTRY_VERIFY(answer);
    QVERIFY(*answer != 0);
    QVERIFY(!AudioProperties::settable(pulse, *id, main));
    float v = 0;
    QVERIFY(AudioProperties::readF32(pulse, *id, main, &v) != 0);
}

// Names reach the server inside module arguments: only plain names pass,
// checked before anything is sent (no server here, so a name that passes
// is answered with the missing connection).
void TestAudioDevices::combinedSinkNamesChecked_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("status");
    const QString uid = prefix + "0F2C3E4A-1B2C-4D5E-8F90-A1B2C3D4E5F6";
    QTest::newRow("plain") << uid << "Tavlo Multi-Output" << "alsa_output.pci-0000_00_1f.3" << int(PA_ERR_CONNECTIONTERMINATED);
    QTest::newRow("uid with a trailing newline") << uid + "\n" << "Tavlo Multi-Output" << "zeta" << int(PA_ERR_INVALID);
    QTest::newRow("name with a trailing newline") << uid << "Tavlo Multi-Output\n" << "zeta" << int(PA_ERR_INVALID);
    QTest::newRow("member with a trailing newline") << uid << "Tavlo Multi-Output" << "zeta\n" << int(PA_ERR_INVALID);
    // A space would let the UID carry a second module argument; like newlines and quotes, it is
    // refused before anything is sent.
    QTest::newRow("another argument") << uid + " slaves=x" << "Tavlo Multi-Output" << "zeta" << int(PA_ERR_INVALID);
    QTest::newRow("quote") << uid << "Tavlo\"" << "zeta" << int(PA_ERR_INVALID);
}

void TestAudioDevices::combinedSinkNamesChecked()
{
    QFETCH(QString, uid);
    QFETCH(QString, name);
    QFETCH(QString, member);
    QFETCH(int, status);
    PulseAudio pulse(QStringLiteral("unix:/nonexistent/tavlo-test"));
    // Two members: the first is always "builtin", the second comes from the row.
    const QVariantMap description{{Audio::aggregateUID, uid},
                                  {Audio::aggregateName, name},
                                  {Audio::aggregateSubDevices,
                                   QVariantList{QVariantMap{{Audio::subDeviceUID, "builtin"}},
                                                QVariantMap{{Audio::subDeviceUID, member}}}}};
    std::optional<OSStatus> answer;
    // Only the status is checked; the device ID passed to the callback is ignored.
    pulse.createAggregateDevice(description, [&](OSStatus s, AudioObjectID) { answer = s; });
    QTRY_VERIFY(answer);
    QCOMPARE(*answer, OSStatus(status));
}

// A whole percent set by a mixer (rounded or cut to the server's scale)
// reads as that percent; values in between are cut as before.
void TestAudioDevices::wholePercentsOfTheServerScale()
{
    // The exact server value may be fractional: with PA_VOLUME_NORM 65536, 37% is 24248.32, so
    // 24248 and 24249 must both read as 37 and write back as 24248.
    for (int percent = 0; percent <= 100; ++percent) {
        const double exact = percent * double(PA_VOLUME_NORM) / 100.0;
        for (pa_volume_t v : {pa_volume_t(std::floor(exact)), pa_volume_t(std::lround(exact)), pa_volume_t(std::ceil(exact))}) {
            const float level = PulseAudio::scalarOf(v);
            QVERIFY2(int(double(level) * 100) == percent, qPrintable(QStringLiteral("%1 read as %2").arg(v).arg(level)));
            // Written back, it is that percent of the server's scale.
            QCOMPARE(pa_volume_t(std::lround(double(level) * PA_VOLUME_NORM)), pa_volume_t(std::lround(exact)));
        }
    }
    // Half way between 36% and 37%: cut to 36%.
    QCOMPARE(int(double(PulseAudio::scalarOf(pa_volume_t(36.5 * PA_VOLUME_NORM / 100))) * 100), 36);
    // A value above full scale, here twice PA_VOLUME_NORM, reads as 1.0.
    QCOMPARE(PulseAudio::scalarOf(PA_VOLUME_NORM * 2), 1.0f);
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAudioDevices)
#include "tst_audiodevices.moc"
