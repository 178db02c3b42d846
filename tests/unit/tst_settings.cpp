// The settings file against what a start of Tavlo shows: the demo machine's
// models under an AppDelegate, the store on a private folder.
#include "platform/sim/simmachine.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"
#include "tray/appdelegate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The demo machine, its setup kept in `path`.
struct Start
{
    // Order matters here: the demo hardware is added before anything reads the machine, the store
    // exists before the delegate that is handed a raw pointer to it, and the display manager is
    // refreshed once so that row() can look up the demo monitors by name.
    explicit Start(const QString &path)
    {
        machine.addDemoHardware();
        store = std::make_unique<SettingsStore>(path, machine.manualClock);
        delegate = std::make_unique<AppDelegate>(machine, store.get());
        delegate->displayManager().refresh();
    }
    // Shutdown runs applicationWillTerminate first, then drops the delegate before the store it
    // points at. Tests that read settings.json after a Start's scope ends without calling flush
    // (setupLastsAndTheRestStartsOff, laterFormatKeepsWhatItDoesNotKnow) rely on this path leaving
    // the file written.
    ~Start()
    {
        delegate->applicationWillTerminate();
        delegate.reset();
        store.reset();
    }
    // Empty when there is nothing to tell about the settings file; savedFileAtStart and
    // failedWriteIsNoted look for the set-aside and could-not-save texts in it.
    QString note() { return delegate->contentState().settingsNote(); }
    // Linear search by display name. With no match it returns a default-constructed
    // DisplayBrightness, so a missing monitor shows up as that value's fields instead of failing
    // the lookup.
    DisplayBrightness row(const QString &name)
    {
        for (const DisplayBrightness &r : delegate->displayManager().displays())
            if (r.name == name)
                return r;
        return {};
    }

    // Declared first so it is destroyed last: the store takes its manualClock and the delegate
    // takes the machine itself.
    SimMachine machine;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AppDelegate> delegate;
};

// Gives an empty array when the file can't be opened, which includes a missing path and a path
// that is a folder.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opens and every byte is written. An empty array writes zero bytes, so the
// empty row still leaves a zero-length file behind.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Counts set-aside entries by their settings.json.bad- prefix. AllEntries takes directories too,
// so a folder moved aside is counted, and Hidden and System keep such entries from being filtered
// out.
QStringList asideFiles(const QDir &dir)
{
    return dir.entryList({QStringLiteral("settings.json.bad-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// QSet has no order, so sorting makes the joined text stable: {usb.desk-dac, bluez.kitchen}
// becomes bluez.kitchen,usb.desk-dac, as the rows expect.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// A complete version-1 file. The whole row expects the display and apps triggers on, power off,
// one watched app, DELL U2723QE at 20-70 and two speakers. The cut-short row takes its first half.
const QByteArray full = R"({
  "version": 1,
  "keepAwake": {"whenDisplayConnected": true, "onPowerAdapter": false, "whileAppsRun": true,
                "watchedApps": ["us.zoom.Zoom"]},
  "displays": {"calibrations": {"DELL U2723QE": {"low": 20, "high": 70}}},
  "sound": {"syncSpeakers": ["bluez.kitchen", "usb.desk-dac"]}
})";

} // namespace

// Each slot starts the models on its own QTemporaryDir, so no test sees another's settings file.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void savedFileAtStart_data();
    void savedFileAtStart();
    void laterFormatKeepsWhatItDoesNotKnow();
    void setupLastsAndTheRestStartsOff();
    void burstMakesOneWrite();
    void speakersNotListedYetAreAwaited();
    void failedWriteIsNoted();
};

// Each expected list follows the order savedFileAtStart pushes it: the display, power and apps
// triggers that are on, then the watched apps, the DELL calibration as low-high, and the speakers,
// with sets joined in sorted order.
void TestSettings::savedFileAtStart_data()
{
    QTest::addColumn<QByteArray>("file"); // "<missing>" and "<folder>" for no file and a folder in its place
    QTest::addColumn<QStringList>("shown"); // the triggers on, the watched apps, a calibration, the speakers
    QTest::addColumn<bool>("setAside");

    // What a start shows when nothing usable was read: no trigger on, no watched apps, DELL at
    // 0-100 and no speakers. The wrong-kinds row also ends at 0-100, since its DELL entry has low
    // 80 above high 20 and is left out.
    const QStringList defaults{QStringLiteral("apps: "), QStringLiteral("0-100"), QStringLiteral("speakers: ")};
    const QStringList all{QStringLiteral("display"), QStringLiteral("apps"), QStringLiteral("apps: us.zoom.Zoom"),
                          QStringLiteral("20-70"), QStringLiteral("speakers: bluez.kitchen,usb.desk-dac")};
    QTest::newRow("missing") << QByteArray("<missing>") << defaults << false;
    QTest::newRow("empty") << QByteArray("") << defaults << false;
    QTest::newRow("blank") << QByteArray(" \n") << defaults << false;
    QTest::newRow("whole") << full << all << false;
    // Half the bytes of full leave an unclosed object, so the parse fails and the file is set
    // aside. An empty or blank file is not set aside; it is simply read as defaults.
    QTest::newRow("cut short") << full.left(full.size() / 2) << defaults << true;
    QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10) << defaults << true;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << defaults << true;
    // A valid object with no version counts as unreadable, so its power trigger is not taken and
    // the file is set aside.
    QTest::newRow("no version") << QByteArray(R"({"keepAwake": {"onPowerAdapter": true}})") << defaults << true;
    QTest::newRow("a folder") << QByteArray("<folder>") << defaults << true;
    // Version 0 is read as it is, with no setting aside, so its power trigger shows.
    QTest::newRow("older version") << QByteArray(R"({"version": 0, "keepAwake": {"onPowerAdapter": true}})")
                                   << QStringList{QStringLiteral("power"), QStringLiteral("apps: "),
                                                  QStringLiteral("0-100"), QStringLiteral("speakers: ")}
                                   << false;
    // Keys the reader does not know, at the top and inside known sections, are passed over without
    // setting the file aside; the power trigger still shows.
    QTest::newRow("unknown keys") << QByteArray(R"({"version": 1, "theme": "dark", "keepAwake": {"onPowerAdapter":
                                                  true, "snooze": 5}, "displays": {"calibrations": {}, "gamma": 2}})")
                                  << QStringList{QStringLiteral("power"), QStringLiteral("apps: "),
                                                 QStringLiteral("0-100"), QStringLiteral("speakers: ")}
                                  << false;
    // A value of the wrong kind is left out, the rest is taken.
    QTest::newRow("wrong kinds") << QByteArray(R"({"version": 1, "keepAwake": {"whenDisplayConnected": "yes",
                                                 "whileAppsRun": true, "watchedApps": [5, "us.zoom.Zoom", null]},
                                                 "displays": {"calibrations": {"DELL U2723QE": {"low": 80, "high": 20},
                                                 "LG HDR 4K": {"low": 10, "high": 60}}}, "sound": []})")
                                 << QStringList{QStringLiteral("apps"), QStringLiteral("apps: us.zoom.Zoom"),
                                                QStringLiteral("0-100"), QStringLiteral("speakers: ")}
                                 << false;
}

// Prepares settings.json as the row says, starts, and compares what the start shows against the
// row. It then checks where the file ended up and whether the store writes it.
void TestSettings::savedFileAtStart()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    QFETCH(bool, setAside);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // A folder with something inside takes the file's place, so it cannot be opened as a file. The
    // row expects it to be moved aside like an unreadable file.
    if (file == "<folder>")
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    else if (file != "<missing>")
        QVERIFY(write(path, file));
    // Said in the log, which a bug report carries.
    if (setAside)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can't be read .* set aside as .*bad-")));

    {
        // The warning to ignore is registered before this, because reading and setting aside
        // happen during the start.
        Start start(path);
        KeepAwakeManager &awake = start.delegate->keepAwake();
        QStringList seen;
        if (awake.triggerExternalDisplay())
            seen << QStringLiteral("display");
        if (awake.triggerACPower())
            seen << QStringLiteral("power");
        if (awake.triggerApps())
            seen << QStringLiteral("apps");
        seen << QStringLiteral("apps: ") + sorted(awake.watchedApps()).join(u',');
        const DisplayBrightness dell = start.row(QStringLiteral("DELL U2723QE"));
        seen << QStringLiteral("%1-%2").arg(dell.low).arg(dell.high);
        seen << QStringLiteral("speakers: ") + sorted(start.delegate->audio().selected()).join(u',');
        QCOMPARE(seen, shown);
        // Chosen again, not started.
        QVERIFY(!start.delegate->audio().isSyncing());
        // The note is empty exactly when nothing was set aside.
        QCOMPARE(start.note().isEmpty(), !setAside);
        if (setAside)
            QVERIFY2(start.note().contains(QStringLiteral("settings.json.bad-")), qPrintable(start.note()));

        const QStringList aside = asideFiles(QDir(dir.path()));
        // Exactly one aside entry for a rejected file, none otherwise.
        QCOMPARE(aside.size(), setAside ? 1 : 0);
        if (setAside) {
            // Moved, whole, never written over.
            QVERIFY(!QFileInfo::exists(path));
            // readAll gives empty bytes for a folder, so the byte comparison is skipped for the
            // folder row.
            if (file != "<folder>")
                QCOMPARE(readAll(dir.filePath(aside.first())), file);
            // A change is saved in a new file beside it.
            start.delegate->keepAwake().setTrigger(KeepAwakeManager::ACPower, true);
            start.store->flush();
            // The new file holds the change and parses. The aside copy is checked again to show
            // that the write went to a fresh file.
            QVERIFY(SettingsFile::parse(readAll(path)).has_value());
            if (file != "<folder>")
                QCOMPARE(readAll(dir.filePath(aside.first())), file);
        } else if (file != "<missing>") {
            // Read, not rewritten: nothing changed.
            start.store->flush();
            // For the empty and blank rows too, the bytes stay as they were: starting with
            // defaults is not a change.
            QCOMPARE(readAll(path), file);
        }
    }
}

// A version-7 file with unknown keys is read without being set aside. After one change, the
// rewritten file carries the current version yet keeps theme, snooze and the calibration of a
// monitor that is not present.
void TestSettings::laterFormatKeepsWhatItDoesNotKnow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(write(path, R"({"version": 7, "theme": "dark", "keepAwake": {"onPowerAdapter": true, "snooze": 5},
                            "displays": {"calibrations": {"Gone Monitor": {"low": 5, "high": 50}}}})"));
    {
        Start start(path);
        QVERIFY(start.delegate->keepAwake().triggerACPower());
        QVERIFY(start.note().isEmpty());
        // A change is needed for anything to be written. It reaches the file through Start's
        // shutdown at the end of the block.
        start.delegate->keepAwake().setTrigger(KeepAwakeManager::Apps, true);
    }
    const QJsonObject root = QJsonDocument::fromJson(readAll(path)).object();
    // The version is rewritten to SettingsFile::version, while the keys this build does not know
    // stay.
    QCOMPARE(root.value("version").toInt(), SettingsFile::version);
    QCOMPARE(root.value("theme").toString(), QStringLiteral("dark"));
    QCOMPARE(root.value("keepAwake").toObject().value("snooze").toInt(), 5);
    QCOMPARE(root.value("keepAwake").toObject().value("whileAppsRun").toBool(), true);
    // A monitor that is not connected keeps its calibration.
    const QJsonObject gone = root.value("displays").toObject().value("calibrations").toObject().value("Gone Monitor").toObject();
    QCOMPARE(gone.value("low").toInt(), 5);
    QCOMPARE(gone.value("high").toInt(), 50);
}

// Sets everything, ends the start, and starts again on the same path. Triggers, watched apps,
// calibrations and chosen speakers come back, while the mode, display sync, blackout and audio
// sync start off.
void TestSettings::setupLastsAndTheRestStartsOff()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavlo/settings.json")); // the folder is made too
    {
        Start start(path);
        KeepAwakeManager &awake = start.delegate->keepAwake();
        awake.setTrigger(KeepAwakeManager::ACPower, true);
        awake.setTrigger(KeepAwakeManager::Apps, true);
        awake.setWatched(QStringLiteral("com.obsproject.Studio"), true);
        awake.set(KeepAwakeMode::Indefinite);
        DisplayManager &displays = start.delegate->displayManager();
        // Calibrations are set by display id, taken from the named row.
        displays.setCalibration(start.row(QStringLiteral("LG HDR 4K")).id, 15, 85);
        displays.setSyncEnabled(true);
        displays.toggleBlackout();
        AudioOutputManager &audio = start.delegate->audio();
        audio.toggleSelected(QStringLiteral("usb.desk-dac"));
        audio.toggleSelected(QStringLiteral("bluez.kitchen"));
        audio.startSync();
        QVERIFY(audio.isSyncing());
    }
    // Starts only after the first Start's shutdown has written the file.
    Start again(path);
    KeepAwakeManager &awake = again.delegate->keepAwake();
    QVERIFY(!awake.triggerExternalDisplay());
    QVERIFY(awake.triggerACPower());
    QVERIFY(awake.triggerApps());
    QCOMPARE(awake.watchedApps(), QSet<QString>{QStringLiteral("com.obsproject.Studio")});
    QCOMPARE(again.row(QStringLiteral("LG HDR 4K")).low, 15);
    QCOMPARE(again.row(QStringLiteral("LG HDR 4K")).high, 85);
    QCOMPARE(again.delegate->audio().selected(),
             (QSet<QString>{QStringLiteral("usb.desk-dac"), QStringLiteral("bluez.kitchen")}));
    // What a start must not take up again starts off.
    QCOMPARE(awake.mode(), KeepAwakeMode::Off);
    QVERIFY(!again.delegate->displayManager().syncEnabled());
    QVERIFY(!again.delegate->displayManager().blackout());
    QVERIFY(!again.delegate->audio().isSyncing());
    // The sim sound system's created list stays empty after the second start, in line with audio
    // sync starting off.
    QVERIFY(again.machine.sound.created.isEmpty());
}

// Writes follow the manual clock, not real time. Trace: power on at 0 ms, apps on at 300 ms, still
// nothing on disk at 450 ms, then by 500 ms one file holding both changes.
void TestSettings::burstMakesOneWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    Start start(path);
    KeepAwakeManager &awake = start.delegate->keepAwake();
    awake.setTrigger(KeepAwakeManager::ACPower, true);
    start.machine.manualClock.advance(300ms);
    awake.setTrigger(KeepAwakeManager::Apps, true);
    // The real-time qWait below lets the event loop run, so a write due by 450 ms would have had
    // its chance to appear.
    start.machine.manualClock.advance(150ms);
    // Nothing written while the burst goes on.
    QTest::qWait(50);
    QVERIFY(!QFileInfo::exists(path));
    // The last 50 ms reaches 500 ms; QTRY_VERIFY then polls until the file appears.
    start.machine.manualClock.advance(50ms);
    // Written once, with both.
    QTRY_VERIFY(QFileInfo::exists(path));
    const auto parsed = SettingsFile::parse(readAll(path));
    QVERIFY(parsed.has_value());
    // Both flags in one file show that the two changes went out in a single write.
    QVERIFY(parsed->settings.awakeOnPower && parsed->settings.awakeWithApps);
}

void TestSettings::speakersNotListedYetAreAwaited()
{
    // A speaker that connects later, a sound server that starts after
    // Tavlo: ticked when it appears.
    QTemporaryDir dir;
    // saved names a speaker the demo hardware lacks. The start keeps only the present one
    // selected; once bt.headphones is added and refresh runs, it joins the selection without sync
    // starting.
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray saved = R"({"version": 1, "sound": {"syncSpeakers": ["usb.desk-dac", "bt.headphones"]}})";
    QVERIFY(write(path, saved));
    Start start(path);
    AudioOutputManager &audio = start.delegate->audio();
    // Only usb.desk-dac is shown while bt.headphones is absent.
    QCOMPARE(audio.selected(), QSet<QString>{QStringLiteral("usb.desk-dac")});
    start.machine.sound.addOutput(QStringLiteral("bt.headphones"), QStringLiteral("Headphones"),
                                  Audio::transportBluetooth);
    audio.refresh();
    QCOMPARE(audio.selected(), (QSet<QString>{QStringLiteral("usb.desk-dac"), QStringLiteral("bt.headphones")}));
    QVERIFY(!audio.isSyncing());
    // Awaited, the headphones stayed chosen all along: nothing to write.
    start.store->flush();
    // The file is byte-for-byte unchanged, as the awaited speaker never left the saved selection.
    QCOMPARE(readAll(path), saved);
}

// A file named tavlo blocks the settings folder, so saving fails and the note appears. Once the
// blocker is removed, the next change is saved and the note clears.
void TestSettings::failedWriteIsNoted()
{
    QTemporaryDir dir;
    // The folder can't be made: a file has its name.
    QVERIFY(write(dir.filePath(QStringLiteral("tavlo")), "in the way"));
    const QString path = dir.filePath(QStringLiteral("tavlo/settings.json"));
    Start start(path);
    // Nothing is written at start, so no failure is noted yet.
    QVERIFY(start.note().isEmpty());
    // Registered before the failing flush that logs the warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be saved")));
    start.delegate->keepAwake().setTrigger(KeepAwakeManager::ACPower, true);
    start.store->flush();
    // Polled until the note is set.
    QTRY_VERIFY(!start.note().isEmpty());
    QVERIFY2(start.note().contains(QStringLiteral("could not save")), qPrintable(start.note()));
    // Once it can be written, the next change is, and the note goes.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("tavlo"))));
    start.delegate->keepAwake().setTrigger(KeepAwakeManager::Apps, true);
    start.store->flush();
    QTRY_VERIFY(start.note().isEmpty());
    // The saved file holds the later change.
    QVERIFY(SettingsFile::parse(readAll(path))->settings.awakeWithApps);
}

// Runs every private slot in declaration order; each _data slot supplies the rows of the slot with
// the same name.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
