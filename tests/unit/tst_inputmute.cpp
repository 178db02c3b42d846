/*
 * Unit tests for InputMuteManager running against a simulated audio backend with no real hardware.
 * Each test builds a Mic fixture: a SimAudio holding one default USB input at volume 0.4, with a
 * mute switch that can be absent or read-only. The test then drives setMuted and refresh and
 * checks the simulated device values, the saved volume, isSupported and the hw.writes log. Between
 * them the tests cover muting by switch, the fallback to zeroing the volume, restoring the volume,
 * reading a zero volume as muted, and unsupported or absent devices.
 */
#include "platform/sim/simaudio.h"
#include "sound/inputmutemanager.h"

#include <QTest>

namespace {
struct Mic
{
    SimAudio hw;
    AudioObjectID id;
    // Passing withSwitch false removes the mute switch, so muting has to go through the volume;
    // switchSettable false keeps a switch that can be read but not written.
    Mic(bool withSwitch = true, bool switchSettable = true)
    {
        SimAudio::Device &d = hw.addInput("mic", "Mic", Audio::transportUSB);
        d.inputVolume->value = 0.4f;
        if (!withSwitch)
            d.inputMute.reset();
        else
            d.inputMute->settable = switchSettable;
        id = d.id;
        // The manager is given only hw, so the mic is reached through defaultInput; setting it to
        // 0 leaves no device.
        hw.defaultInput = id;
    }
    // Dereferences the find result unchecked, so the device must still exist.
    SimAudio::Device &device() { return *hw.find(id); }
};
} // namespace

class TestInputMute : public QObject
{
    Q_OBJECT
private slots:
    void beforeFirstRefresh();
    void switchMutes();
    void readOnlySwitchFallsBackToVolume();
    void volumeRestoresTheFirstSavedLevel();
    void unmuteWithoutSavedVolume();
    void refreshReadsVolumeZero_data();
    void refreshReadsVolumeZero();
    void unsupportedAndMissingDevices();
};

void TestInputMute::beforeFirstRefresh()
{
    Mic mic;
    InputMuteManager mute(mic.hw);
    QVERIFY(mute.isSupported());
    QVERIFY(!mute.isMuted());
    // Construction alone writes nothing, and the mute state stays false until a refresh even
    // though the device is supported.
    QVERIFY(mic.hw.writes.isEmpty());
}

void TestInputMute::switchMutes()
{
    Mic mic;
    InputMuteManager mute(mic.hw);
    mute.setMuted(true);
    QVERIFY(mute.isMuted());
    QCOMPARE(mic.device().inputMute->value, 1.0f);
    QCOMPARE(mic.device().inputVolume->value, 0.4f);
    // The switch alone muted the device, so no volume was saved.
    QVERIFY(!mute.savedVolume());
    mic.device().inputMute->value = 0; // unmuted elsewhere
    mute.refresh();
    QVERIFY(!mute.isMuted());
}

void TestInputMute::readOnlySwitchFallsBackToVolume()
{
    Mic mic(true, false);
    InputMuteManager mute(mic.hw);
    mute.setMuted(true);
    // The switch is left at 0, the volume is zeroed and the 0.4 is kept for the unmute.
    QCOMPARE(mic.device().inputMute->value, 0.0f);
    QCOMPARE(mic.device().inputVolume->value, 0.0f);
    QCOMPARE(mute.savedVolume(), std::optional(0.4f));
    QVERIFY(mute.isMuted());
    mute.setMuted(false);
    QCOMPARE(mic.device().inputVolume->value, 0.4f);
}

void TestInputMute::volumeRestoresTheFirstSavedLevel()
{
    Mic mic(false);
    InputMuteManager mute(mic.hw);
    mute.setMuted(true);
    mute.setMuted(true); // does not save the 0
    mute.setMuted(false);
    QCOMPARE(mic.device().inputVolume->value, 0.4f);
    // After the unmute, this 0.8 is never saved: the next mute and unmute restore 0.4 again.
    mic.device().inputVolume->value = 0.8f;
    mute.setMuted(true);
    mute.setMuted(false);
    QCOMPARE(mic.device().inputVolume->value, 0.4f);
}

void TestInputMute::unmuteWithoutSavedVolume()
{
    Mic mic(false);
    mic.device().inputVolume->readable = false;
    InputMuteManager mute(mic.hw);
    mute.setMuted(true);
    QVERIFY(!mute.savedVolume());
    QVERIFY(!mute.isSupported()); // the volume can't be read
    mic.device().inputVolume->readable = true;
    mute.setMuted(false);
    // With no volume saved, unmuting sets full volume, 1.0.
    QCOMPARE(mic.device().inputVolume->value, 1.0f);
    QVERIFY(mute.isSupported());
}

void TestInputMute::refreshReadsVolumeZero_data()
{
    QTest::addColumn<float>("volume");
    QTest::addColumn<bool>("muted");
    QTest::newRow("0.0") << 0.0f << true;
    // -0.0 compares equal to 0.0, so it also reads as muted; 0.01 does not.
    QTest::newRow("-0.0") << -0.0f << true;
    QTest::newRow("0.01") << 0.01f << false;
}

void TestInputMute::refreshReadsVolumeZero()
{
    QFETCH(float, volume);
    QFETCH(bool, muted);
    Mic mic(false);
    mic.device().inputVolume->value = volume;
    InputMuteManager mute(mic.hw);
    mute.refresh();
    QVERIFY(mute.isSupported());
    QCOMPARE(mute.isMuted(), muted);
}

void TestInputMute::unsupportedAndMissingDevices()
{
    Mic mic(false);
    mic.device().inputVolume->settable = false;
    InputMuteManager mute(mic.hw);
    mute.refresh();
    QVERIFY(!mute.isSupported());
    mute.setMuted(true); // the state follows the request all the same
    QVERIFY(mute.isMuted());
    QVERIFY(!mute.isSupported());

    Mic none;
    none.hw.defaultInput = 0;
    InputMuteManager nothing(none.hw);
    nothing.refresh();
    QVERIFY(!nothing.isSupported());
    nothing.setMuted(true);
    // Unlike the case above, with no default input the request is dropped and the state stays
    // unmuted.
    QVERIFY(!nothing.isMuted());
}

QTEST_GUILESS_MAIN(TestInputMute)
#include "tst_inputmute.moc"
