#include "platform/sim/simaudio.h"
#include "sound/audiodevices.h"

#include "support/outputnames.h"

#include <QTest>

namespace {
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
};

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
    AudioDevices::sortOutputs(outputs);
    QList<AudioObjectID> ids;
    for (const AudioOutput &o : outputs)
        ids << o.id;
    // Built-in first; "Zeta" before "alpha"; É (U+00C9) after every ASCII
    // letter; U+FF21 before U+1F50A although UTF-16 would put it after.
    QCOMPARE(ids, (QList<AudioObjectID>{8, 4, 2, 5, 1, 3, 7, 6}));
}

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
    hw.fault = [](SimAudio::Op op, AudioObjectID object, const AudioPropertyAddress &a) {
        return op == SimAudio::Op::GetSize && object == Audio::systemObject && a.selector == Audio::devices ? 5 : 0;
    };
    QVERIFY(!AudioDevices::allDeviceIDs(hw));
    QVERIFY(AudioDevices::enumerateOutputs(hw, prefix).isEmpty());
    QVERIFY(!AudioDevices::deviceID(hw, "builtin"));
    QVERIFY(!AudioDevices::builtInOutputID(hw));
}

QTEST_GUILESS_MAIN(TestAudioDevices)
#include "tst_audiodevices.moc"
