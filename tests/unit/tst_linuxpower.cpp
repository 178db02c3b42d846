/*
 * Feeds the Linux power and desktop readers files written under temporary roots and compares what
 * they report. Tree lays out a power_supply folder the way sysfs does, SysfsPowerSources reads it
 * from that root, and BatteryReader::read folds one or two batteries into one BatterySnapshot. The
 * adapter type and the property map from smartBatteryProperties come from the same sources. Other
 * tests parse and match desktop entries through DesktopEntries, check uevent messages through
 * UeventMonitor, and look for a lid switch under a root; each _data slot fills the columns its
 * test fetches.
 */
#include "platform/linux/desktopentries.h"
#include "platform/linux/lidswitch.h"
#include "platform/linux/sysfspower.h"
#include "platform/linux/ueventmonitor.h"
#include "power/batteryreader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using Files = QMap<QString, QString>; // "BAT0/capacity" -> "87"

namespace {

// A /sys/class/power_supply tree in a temporary folder.
struct Tree
{
    // Root of the fake tree; the folder and its files go when the Tree does, so the sources must
    // be read while it lives.
    QTemporaryDir dir;
    // Makes each file's parent folders and writes its value with a trailing newline, as sysfs
    // attribute files end, so readers must trim it.
    explicit Tree(const Files &files)
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString path = dir.path() + QStringLiteral("/sys/class/power_supply/") + it.key();
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(it.value().toUtf8() + '\n');
        }
    }
    QString root() const { return dir.path(); }
};

// A laptop on its adapter with one charging battery, in the kernel's units: microampere-hours,
// microvolts, microamperes, and tenths of a degree Celsius for temp.
Files laptop()
{
    return {{"AC/type", "Mains"},
            {"AC/online", "1"},
            {"BAT0/type", "Battery"},
            {"BAT0/scope", "System"},
            {"BAT0/status", "Charging"},
            {"BAT0/capacity", "87"},
            {"BAT0/charge_now", "4350000"},
            {"BAT0/charge_full", "5000000"},
            {"BAT0/charge_full_design", "5500000"},
            {"BAT0/cycle_count", "212"},
            {"BAT0/voltage_now", "12600000"},
            {"BAT0/current_now", "-1450000"},
            {"BAT0/temp", "304"}};
}

} // namespace

class TestLinuxPower : public QObject
{
    Q_OBJECT
private slots:
    void laptopOnAdapter();
    void sysfsCases_data();
    void sysfsCases();
    void specialFilesInPlaceOfAttributes();
    void twoBatteries_data();
    void twoBatteries();
    void amperageFromPower_data();
    void amperageFromPower();
    void providingType_data();
    void providingType();
    void desktopEntry_data();
    void desktopEntry();
    void desktopEntryMatching();
    void ueventMessages_data();
    void ueventMessages();
    void kernelUeventArrives();
    void lidSwitch_data();
    void lidSwitch();
};

void TestLinuxPower::laptopOnAdapter()
{
    Tree tree(laptop());
    SysfsPowerSources sources(tree.root());
    const BatterySnapshot s = BatteryReader::read(sources);
    QVERIFY(s.isPresent);
    QCOMPARE(s.chargePercent, std::optional(87));
    QCOMPARE(s.healthPercent, std::optional(91)); // 5000 of 5500
    QCOMPARE(s.cycleCount, std::optional(212));
    QVERIFY(s.isCharging);
    QVERIFY(s.isPluggedIn);
    // 12.6 V from voltage_now times 1.45 A from current_now gives 18.27 W; the minus sign of the
    // current is dropped.
    QVERIFY(qAbs(*s.powerWatts - 12.6 * 1.45) < 1e-9);
    // 304 tenths of a degree read as 30.4 °C.
    QVERIFY(qAbs(*s.temperatureCelsius - 30.4) < 0.06);
    // AC is of type Mains and online, so the sources report AC Power.
    QCOMPARE(sources.providingPowerSourceType(), std::optional<QString>("AC Power"));
}

void TestLinuxPower::sysfsCases_data()
{
    // The optional columns are empty wherever the figure must be absent.
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("present");
    QTest::addColumn<std::optional<int>>("charge");
    QTest::addColumn<std::optional<int>>("health");
    QTest::addColumn<std::optional<int>>("cycles");
    QTest::addColumn<std::optional<double>>("watts");
    QTest::addColumn<bool>("hasTemperature");

    // With no supply folders, no battery is present.
    QTest::newRow("no supplies") << Files() << false << std::optional<int>() << std::optional<int>()
                                 << std::optional<int>() << std::optional<double>() << false;
    // A battery whose scope is Device belongs to a peripheral, so the machine counts as having
    // none.
    QTest::newRow("a mouse's battery is not the computer's")
        << Files{{"hidpp_battery_0/type", "Battery"}, {"hidpp_battery_0/scope", "Device"},
                 {"hidpp_battery_0/capacity", "40"}}
        << false << std::optional<int>() << std::optional<int>() << std::optional<int>() << std::optional<double>()
        << false;
    // There is no capacity file, so charge comes from energy: 30 of 40 Wh is 75 %, and 40 of 50 Wh
    // design is 80 % health. Watts come straight from power_now, 7.5 W.
    QTest::newRow("energy figures, power only")
        << Files{{"BAT1/type", "Battery"}, {"BAT1/energy_now", "30000000"}, {"BAT1/energy_full", "40000000"},
                 {"BAT1/energy_full_design", "50000000"}, {"BAT1/voltage_now", "10000000"}, {"BAT1/power_now", "7500000"},
                 {"BAT1/status", "Discharging"}}
        << true << std::optional(75) << std::optional(80) << std::optional<int>() << std::optional(7.5) << false;
    // Each figure is unreadable, negative, too large or not a whole number; the battery is still
    // present from its type, but every figure is absent.
    Files junk = laptop();
    junk["BAT0/capacity"] = "lots";
    junk["BAT0/charge_now"] = "";
    junk["BAT0/charge_full_design"] = "-5";
    junk["BAT0/cycle_count"] = "99999999999999999999999";
    junk["BAT0/voltage_now"] = "12.6";
    junk["BAT0/temp"] = "\x01\x02";
    QTest::newRow("junk in every file") << junk << true << std::optional<int>() << std::optional<int>()
                                        << std::optional<int>() << std::optional<double>() << false;
    // Values beyond any real battery are dropped one by one: capacity 250 is ignored, so charge
    // comes from 4.35 of 5 Ah, 87 %. 900 kV and 900 °C leave no watts and no temperature, while
    // health and cycles stay.
    Files huge = laptop();
    huge["BAT0/capacity"] = "250";
    huge["BAT0/voltage_now"] = "900000000000";
    huge["BAT0/temp"] = "9000";
    QTest::newRow("figures beyond belief")
        << huge << true << std::optional(87) << std::optional(91) << std::optional(212) << std::optional<double>()
        << false;
    // With capacity gone, 1000000000 over 1 would be a percentage far beyond an int, so charge is
    // absent; health is 1 of 1, 100 %, and the laptop's other figures stay.
    Files overflow = laptop();
    overflow.remove("BAT0/capacity");
    overflow["BAT0/charge_now"] = "1000000000";
    overflow["BAT0/charge_full"] = "1";
    overflow["BAT0/charge_full_design"] = "1";
    QTest::newRow("ratios beyond any int")
        << overflow << true << std::optional<int>() << std::optional(100) << std::optional(212)
        << std::optional(12.6 * 1.45) << true;
    // type alone makes the battery present, with every figure absent.
    Files gone = laptop();
    for (const char *file : {"capacity", "charge_now", "charge_full", "charge_full_design", "cycle_count",
                             "voltage_now", "current_now", "temp", "status"})
        gone.remove(QStringLiteral("BAT0/") + file);
    QTest::newRow("battery folder with only its type")
        << gone << true << std::optional<int>() << std::optional<int>() << std::optional<int>()
        << std::optional<double>() << false;
}

void TestLinuxPower::specialFilesInPlaceOfAttributes()
{
    // A FIFO would wait for a writer and /dev/zero never ends: both read as absent.
    Tree tree(laptop());
    const QString battery = tree.root() + QStringLiteral("/sys/class/power_supply/BAT0/");
    QVERIFY(QFile::remove(battery + "capacity") && QFile::remove(battery + "temp"));
    QVERIFY(::mkfifo(QFile::encodeName(battery + "capacity").constData(), 0600) == 0);
    // temp becomes a symbolic link to /dev/zero.
    QVERIFY(QFile::link("/dev/zero", battery + "temp"));
    SysfsPowerSources sources(tree.root());
    const BatterySnapshot s = BatteryReader::read(sources);
    QVERIFY(s.isPresent);
    // Past the two special files, the other attributes are still read.
    QCOMPARE(s.cycleCount, std::optional(212));
    QVERIFY(!s.temperatureCelsius);
}

// Each QTEST compares a snapshot field with the row's column of that name.
void TestLinuxPower::sysfsCases()
{
    QFETCH(Files, files);
    Tree tree(files);
    SysfsPowerSources sources(tree.root());
    const BatterySnapshot s = BatteryReader::read(sources);
    QTEST(s.isPresent, "present");
    QTEST(s.chargePercent, "charge");
    QTEST(s.healthPercent, "health");
    QTEST(s.cycleCount, "cycles");
    QFETCH(std::optional<double>, watts);
    // Watts are compared within a tolerance, since they come from multiplying floating-point
    // figures.
    QCOMPARE(s.powerWatts.has_value(), watts.has_value());
    if (watts)
        QVERIFY(qAbs(*s.powerWatts - *watts) < 1e-9);
    QTEST(s.temperatureCelsius.has_value(), "hasTemperature");
}

// Two batteries are one pack, shown the way the desktops' own indicators
// show it.
void TestLinuxPower::twoBatteries_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<std::optional<int>>("charge");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<bool>("pluggedIn");
    QTest::addColumn<std::optional<int>>("health");
    QTest::addColumn<std::optional<int>>("cycles");
    QTest::addColumn<std::optional<double>>("watts");

    // A small battery nearly full and a large one nearly empty: 18 + 6 Wh
    // of 20 + 60 Wh.
    const Files draining{{"AC/type", "Mains"}, {"AC/online", "0"},
                         {"BAT0/type", "Battery"}, {"BAT0/status", "Discharging"}, {"BAT0/capacity", "90"},
                         {"BAT0/energy_now", "18000000"}, {"BAT0/energy_full", "20000000"},
                         {"BAT0/energy_full_design", "24000000"}, {"BAT0/cycle_count", "300"},
                         {"BAT0/voltage_now", "12000000"}, {"BAT0/power_now", "4000000"},
                         {"BAT1/type", "Battery"}, {"BAT1/status", "Discharging"}, {"BAT1/capacity", "10"},
                         {"BAT1/energy_now", "6000000"}, {"BAT1/energy_full", "60000000"},
                         {"BAT1/energy_full_design", "66000000"}, {"BAT1/cycle_count", "50"},
                         {"BAT1/voltage_now", "11000000"}, {"BAT1/power_now", "6000000"}};
    // Charge is 24 of 80 Wh, 30 %, not the mean of 90 and 10 %. Health is 80 of 90 Wh design, 89
    // %. Cycles take the larger count, 300, not the sum, and watts are 4 plus 6 W.
    QTest::newRow("charge from the summed energy")
        << draining << std::optional(30) << false << false << std::optional(89) << std::optional(300)
        << std::optional(10.0);

    // One charges at 40 %, the other waits full: 2 + 5 Ah of 5 + 5 Ah.
    const Files charging{{"AC/type", "Mains"}, {"AC/online", "1"},
                         {"BAT0/type", "Battery"}, {"BAT0/status", "Charging"}, {"BAT0/capacity", "40"},
                         {"BAT0/charge_now", "2000000"}, {"BAT0/charge_full", "5000000"},
                         {"BAT0/charge_full_design", "5000000"}, {"BAT0/cycle_count", "20"},
                         {"BAT0/voltage_now", "12000000"}, {"BAT0/current_now", "1500000"},
                         {"BAT1/type", "Battery"}, {"BAT1/status", "Not charging"}, {"BAT1/capacity", "100"},
                         {"BAT1/charge_now", "5000000"}, {"BAT1/charge_full", "5000000"},
                         {"BAT1/charge_full_design", "6250000"}, {"BAT1/cycle_count", "480"},
                         {"BAT1/voltage_now", "12600000"}, {"BAT1/current_now", "0"}};
    // 7 of 10 Ah is 70 %, and health is 10 of 11.25 Ah, 89 %. Cycles take the larger 480, and
    // watts are 12 V at 1.5 A from BAT0, 18 W, since BAT1 draws nothing. The pack charges because
    // BAT0 does.
    QTest::newRow("charging when either charges")
        << charging << std::optional(70) << true << true << std::optional(89) << std::optional(480)
        << std::optional(18.0);

    // BAT1 now reports charge files with the same numbers, so its microampere-hours must not be
    // added to BAT0's microwatt-hours.
    Files mixed = draining;
    for (const char *figure : {"now", "full", "full_design"}) {
        // take removes the energy key and returns its value, so each figure moves to the charge
        // name.
        mixed[QStringLiteral("BAT1/charge_") + figure] = mixed.take(QStringLiteral("BAT1/energy_") + figure);
    }
    // The expected 50 equals the mean of the capacity files, 90 and 10. Health has no common unit
    // and is absent, while cycles and watts are still combined.
    QTest::newRow("charge and energy never summed")
        << mixed << std::optional(50) << false << false << std::optional<int>() << std::optional(300)
        << std::optional(10.0);

    // Drops every BAT1 file, then gives BAT1 only a type and present set to 0.
    Files emptyBay = draining;
    for (auto it = emptyBay.begin(); it != emptyBay.end();)
        it = it.key().startsWith(QLatin1String("BAT1/")) ? emptyBay.erase(it) : std::next(it);
    emptyBay["BAT1/type"] = "Battery";
    emptyBay["BAT1/present"] = "0";
    // Only BAT0 counts: 90 %, 20 of 24 Wh design for 83 % health, and 4 W.
    QTest::newRow("an empty bay is no battery")
        << emptyBay << std::optional(90) << false << false << std::optional(83) << std::optional(300)
        << std::optional(4.0);

    // Without an adapter, a draining battery says the pack runs on battery,
    // whatever its idle neighbour reports.
    Files noAdapter = charging;
    noAdapter.remove("AC/type");
    noAdapter.remove("AC/online");
    noAdapter["BAT0/status"] = "Not charging";
    noAdapter["BAT1/status"] = "Discharging";
    // The figures are as in the charging row; with no adapter files and BAT1 discharging, the pack
    // is neither charging nor plugged in.
    QTest::newRow("no adapter, one drains")
        << noAdapter << std::optional(70) << false << false << std::optional(89) << std::optional(480)
        << std::optional(18.0);
}

void TestLinuxPower::twoBatteries()
{
    QFETCH(Files, files);
    Tree tree(files);
    SysfsPowerSources sources(tree.root());
    const BatterySnapshot s = BatteryReader::read(sources);
    QVERIFY(s.isPresent);
    QTEST(s.chargePercent, "charge");
    QTEST(s.isCharging, "charging");
    QTEST(s.isPluggedIn, "pluggedIn");
    QTEST(s.healthPercent, "health");
    QTEST(s.cycleCount, "cycles");
    QFETCH(std::optional<double>, watts);
    QCOMPARE(s.powerWatts.has_value(), watts.has_value());
    // The pack's power is carried as a current in whole milliamperes.
    if (watts)
        QVERIFY2(qAbs(*s.powerWatts - *watts) < 0.01, qPrintable(QString::number(*s.powerWatts)));
}

// Without a current, the current comes from power over voltage; a voltage
// near zero must not make it a figure beyond belief (or beyond an int).
void TestLinuxPower::amperageFromPower_data()
{
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("power");
    QTest::addColumn<std::optional<int>>("milliamps");

    // Power in microwatts over voltage in microvolts: 7.5 W at 10 V is 0.75 A, or 750 mA.
    QTest::newRow("7.5 W at 10 V") << "10000000" << "7500000" << std::optional(750);
    // The sign of the power is dropped.
    QTest::newRow("negative power") << "10000000" << "-7500000" << std::optional(750);
    // 1 W at 10 mV is 100 A, which is still accepted.
    QTest::newRow("100 A at the limit") << "10000" << "1000000" << std::optional(100000);
    // 9.5 W at 1 mV would be 9500 A, so no figure is given.
    QTest::newRow("9.5 W at 1 mV") << "1000" << "9500000" << std::optional<int>();
    QTest::newRow("9.5 W at 1 microvolt") << "1" << "9500000" << std::optional<int>();
    // 1 kW at 1 µV would be a thousand million amperes, past an int in milliamperes.
    QTest::newRow("1 kW at 1 microvolt") << "1" << "1000000000" << std::optional<int>();
    // Zero voltage gives no quotient at all.
    QTest::newRow("no voltage") << "0" << "9500000" << std::optional<int>();
}

void TestLinuxPower::amperageFromPower()
{
    QFETCH(QString, voltage);
    QFETCH(QString, power);
    QFETCH(std::optional<int>, milliamps);
    // There is no current_now, so the current must come from power_now over voltage_now.
    Tree tree({{"BAT1/type", "Battery"}, {"BAT1/voltage_now", voltage}, {"BAT1/power_now", power}});
    SysfsPowerSources sources(tree.root());
    // The map holds Amperage only when a current could be worked out.
    const QVariantMap p = sources.smartBatteryProperties();
    QCOMPARE(p.contains(QStringLiteral("Amperage")), milliamps.has_value());
    if (milliamps)
        QCOMPARE(p.value(QStringLiteral("Amperage")).toInt(), *milliamps);
}

void TestLinuxPower::providingType_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<std::optional<QString>>("type");

    // No supplies at all still report AC Power.
    QTest::newRow("desktop without supplies") << Files() << std::optional<QString>("AC Power");
    // An offline Mains adapter means Battery Power, even with the battery full.
    QTest::newRow("adapter unplugged")
        << Files{{"AC/type", "Mains"}, {"AC/online", "0"}, {"BAT0/type", "Battery"}, {"BAT0/status", "Full"}}
        << std::optional<QString>("Battery Power");
    // An online supply of type USB counts as the adapter.
    QTest::newRow("USB-C charger")
        << Files{{"ucsi-source-psy-1/type", "USB"}, {"ucsi-source-psy-1/online", "1"}, {"BAT0/type", "Battery"}}
        << std::optional<QString>("AC Power");
    QTest::newRow("no adapter, draining battery")
        << Files{{"BAT0/type", "Battery"}, {"BAT0/status", "Discharging"}} << std::optional<QString>("Battery Power");
    // With no battery, an offline USB port still reports AC Power.
    QTest::newRow("no battery, USB port without power")
        << Files{{"ucsi-source-psy-1/type", "USB"}, {"ucsi-source-psy-1/online", "0"}}
        << std::optional<QString>("AC Power");
    // No adapter and a status of Unknown decide nothing, so no type is given.
    QTest::newRow("nothing tells") << Files{{"BAT0/type", "Battery"}, {"BAT0/status", "Unknown"}}
                                   << std::optional<QString>();
}

void TestLinuxPower::providingType()
{
    QFETCH(Files, files);
    Tree tree(files);
    SysfsPowerSources sources(tree.root());
    QTEST(sources.providingPowerSourceType(), "type");
}

void TestLinuxPower::desktopEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("name"); // empty: no entry

    QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nName=Firefox\n") << "Firefox";
    // Name[de] serves the de_AT locale that the test passes.
    QTest::newRow("localized") << QByteArray("[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n")
                               << "Dateien";
    // Name[de_AT] wins over Name[de], though it is written after it.
    QTest::newRow("exact locale first")
        << QByteArray("[Desktop Entry]\nName[de]=Dateien\nName[de_AT]=Datein\nType=Application\nName=Files\n") << "Datein";
    // The Name under an action group is skipped; only the Desktop Entry group counts.
    QTest::newRow("other groups ignored")
        << QByteArray("[Desktop Action new]\nName=New Window\n[Desktop Entry]\nType=Application\nName=Editor\n") << "Editor";
    // Hidden, non-Application and nameless entries give no entry.
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n") << "";
    QTest::newRow("link") << QByteArray("[Desktop Entry]\nType=Link\nName=Site\n") << "";
    QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\n") << "";
    // The explicit length of 20 keeps the leading NUL and the bytes after it.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[Desktop Entry\n==\n", 20) << "";
    QTest::newRow("markup stays text")
        << QByteArray("[Desktop Entry]\nType=Application\nName=<b>Bold</b>\n") << "<b>Bold</b>";
    // As GLib reads it, which is how the launcher reads it.
    QTest::newRow("key given twice: the last")
        << QByteArray("[Desktop Entry]\nType=Application\nName=First\nName[de]=Erster\nName=Last\nName[de]=Letzter\n")
        << "Letzter";
    QTest::newRow("written with CR LF") << QByteArray("[Desktop Entry]\r\nType=Application\r\nName=Firefox\r\n")
                                        << "Firefox";
    // \s is the escape for a space.
    QTest::newRow("escaped spaces") << QByteArray("[Desktop Entry]\nType=Application\nName=\\sTwo\\sWords\n")
                                    << "Two Words";
    // The right-to-left override is removed from the name.
    QTest::newRow("right-to-left override")
        << QStringView(u"[Desktop Entry]\nType=Application\nName=\u202Eexe.txt\n").toUtf8() << "exe.txt";
}

void TestLinuxPower::desktopEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, name);
    // Every row uses the id app and the locale de_AT.
    const auto entry = DesktopEntries::parse(text, QStringLiteral("app"), QStringLiteral("de_AT"));
    QCOMPARE(entry.has_value(), !name.isEmpty());
    if (entry)
        QCOMPARE(entry->name, name);
}

void TestLinuxPower::desktopEntryMatching()
{
    QTemporaryDir dir;
    // Writes a file under dir, making any subfolder first.
    const auto write = [&](const QString &file, const QByteArray &text) {
        QDir().mkpath(QFileInfo(dir.path() + u'/' + file).path());
        QFile f(dir.path() + u'/' + file);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    };
    write("org.gnome.Nautilus.desktop", "[Desktop Entry]\nType=Application\nName=Files\n");
    write("code.desktop", "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nStartupWMClass=Code\n");
    // For a file in a subfolder, the expected id joins folder and file name with a dash.
    write("kde/org.kde.kate.desktop", "[Desktop Entry]\nType=Application\nName=Kate\n");
    // A hundred NUL bytes: the file is listed, but gives no entry.
    write("broken.desktop", QByteArray(100, '\0'));
    // Listed as files, but a read would wait for a writer or never end: skipped.
    QVERIFY(QFile::link("/dev/zero", dir.filePath("zero.desktop")));
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.desktop")).constData(), 0600) == 0);
    // A valid entry padded with 70 KiB of comment marks; the test expects no match, so an entry
    // this large is not read.
    write("huge.desktop", "[Desktop Entry]\nType=Application\nName=Huge\nStartupWMClass=Huge\n"
                          + QByteArray(70 * 1024, '#'));
    // A link to a real entry is read as usual.
    QTemporaryDir elsewhere;
    QFile real(elsewhere.filePath("term.desktop"));
    QVERIFY(real.open(QIODevice::WriteOnly));
    real.write("[Desktop Entry]\nType=Application\nName=Term\nStartupWMClass=Term\n");
    real.close();
    // The id comes from the link's name, linked-term, not from term.desktop.
    QVERIFY(QFile::link(real.fileName(), dir.filePath("linked-term.desktop")));
    // Reads the entries under dir and uses the en_US locale for their names.
    DesktopEntries entries({dir.path()}, QStringLiteral("en_US"));

    // match takes the window's instance and class; this gives the matched id, or an empty string.
    const auto id = [&](const char *instance, const char *wmClass) {
        const auto entry = entries.match(instance, wmClass);
        return entry ? entry->id : QString();
    };
    // Instance, class, file name and StartupWMClass all agree here.
    QCOMPARE(id("code", "Code"), "code");
    QCOMPARE(id("org.gnome.Nautilus", "Org.gnome.Nautilus"), "org.gnome.Nautilus");
    // The short lowercase instance name still finds the longer dotted id.
    QCOMPARE(id("nautilus", "Nautilus"), "org.gnome.Nautilus");
    QCOMPARE(entries.match("nautilus", "Nautilus")->name, "Files");
    QCOMPARE(id("kate", "kate"), "kde-org.kde.kate");
    // No entry exists for this window at all.
    QVERIFY(!entries.match("xterm", "XTerm"));
    QVERIFY(!entries.match("broken", "Broken"));
    // The oversized file gives no match, though its StartupWMClass fits.
    QVERIFY(!entries.match("huge", "Huge"));
    QCOMPARE(id("term", "Term"), "linked-term");
}

void TestLinuxPower::ueventMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("matches");
    // A kernel message is action@devpath followed by NUL-separated KEY=VALUE fields; the explicit
    // length keeps the bytes past the first NUL.
    const QByteArray adapter("change@/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC\0ACTION=change\0"
                             "DEVPATH=/devices/LNXSYSTM:00/ACPI0003:00/power_supply/AC\0SUBSYSTEM=power_supply\0"
                             "POWER_SUPPLY_ONLINE=0\0", 160);
    QTest::newRow("adapter") << adapter << true;
    QTest::newRow("other subsystem") << QByteArray("add@/devices/x\0SUBSYSTEM=usb\0", 29) << false;
    // SUBSYSTEM must equal the name, not merely begin with it.
    QTest::newRow("prefix only") << QByteArray("add@/x\0SUBSYSTEM=power_supply_extra\0", 36) << false;
    // The header is not action@devpath as in a kernel message, so it is rejected though its
    // subsystem fits.
    QTest::newRow("not a kernel event") << QByteArray("libudev\0SUBSYSTEM=power_supply\0", 31) << false;
}

void TestLinuxPower::ueventMessages()
{
    QFETCH(QByteArray, message);
    // matches works on the raw bytes, with no socket involved.
    QTEST(UeventMonitor::matches(message, "power_supply"), "matches");
}

void TestLinuxPower::kernelUeventArrives()
{
    // This machine may have no power supply to make an event with; any
    // device of another subsystem shows the kernel's path the same way.
    UeventMonitor monitor("mem");
    // Skipped when the uevent socket can't be opened.
    if (!monitor.isListening())
        QSKIP("no uevent socket here");
    QFile trigger(QStringLiteral("/sys/class/mem/null/uevent"));
    // Writing to a uevent file needs root; without it, the test skips.
    if (!trigger.open(QIODevice::WriteOnly))
        QSKIP("needs root to ask the kernel for an event");
    QSignalSpy events(&monitor, &UeventMonitor::event);
    // Writing change to a device's uevent file makes the kernel send a change event for that
    // device.
    trigger.write("change\n");
    trigger.close();
    // Waits up to 5 seconds for the monitor's signal.
    QVERIFY(events.wait(5000));
}

void TestLinuxPower::lidSwitch_data()
{
    QTest::addColumn<Files>("files"); // under the root
    QTest::addColumn<bool>("lid");
    QTest::newRow("nothing") << Files{} << false;
    // A state file under the ACPI lid folder is enough.
    QTest::newRow("ACPI lid") << Files{{"proc/acpi/button/lid/LID0/state", "state:      open"}} << true;
    QTest::newRow("ACPI folder without a state") << Files{{"proc/acpi/button/lid/LID0/info", "x"}} << false;
    // capabilities/sw is a hex bitmask in words, highest word first; bit 0 of the lowest word is
    // the lid switch.
    QTest::newRow("input lid switch") << Files{{"sys/class/input/input3/capabilities/sw", "1"}} << true;
    // 2 sets only bit 1, the tablet-mode switch the row names.
    QTest::newRow("tablet-mode switch only") << Files{{"sys/class/input/input3/capabilities/sw", "2"}} << false;
    // The last word, 21, has bit 0 set.
    QTest::newRow("lid in the lowest word") << Files{{"sys/class/input/input7/capabilities/sw", "10 0 21"}} << true;
    // The 1 sits in the higher word, so bit 0 of the lowest word, 0, is clear.
    QTest::newRow("lid bit in a higher word") << Files{{"sys/class/input/input7/capabilities/sw", "1 0"}} << false;
    QTest::newRow("junk") << Files{{"sys/class/input/input1/capabilities/sw", "lid"}} << false;
    // Only folders named inputN are read, and event1 is not one.
    QTest::newRow("not an input device") << Files{{"sys/class/input/event1/capabilities/sw", "1"}} << false;
}

void TestLinuxPower::lidSwitch()
{
    QFETCH(Files, files);
    QTemporaryDir root;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root.filePath(it.key());
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value().toUtf8() + '\n');
    }
    // hasLidSwitch looks under the given root rather than the real filesystem.
    QTEST(hasLidSwitch(root.path()), "lid");
}

// No QApplication is needed; the core event loop serves QSignalSpy::wait.
QTEST_GUILESS_MAIN(TestLinuxPower)
#include "tst_linuxpower.moc"
