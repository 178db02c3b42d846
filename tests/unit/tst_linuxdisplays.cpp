// The Linux display backend on fixture trees of sysfs and /dev.
#include "displays/ddc.h"
#include "platform/linux/backlight.h"
#include "platform/linux/i2cbus.h"
#include "platform/linux/linuxdisplays.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void put(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void link(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(QFile::link(target, path));
}

QByteArray get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLinuxDisplays : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void backlightLevels_data();
    void backlightLevels();
    void backlightChoice();
    void backlightWriteWithoutLogind();
    void connectorsAndBuses();
    void tableOverTheFixture();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString root() const { return m_dir->path(); }
    QString sys(const QString &p) const { return root() + QStringLiteral("/sys/") + p; }
};

void TestLinuxDisplays::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestLinuxDisplays::backlightLevels_data()
{
    QTest::addColumn<QByteArray>("max");
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("requested");
    QTest::addColumn<float>("level"); // -1: no level
    QTest::newRow("actual wins") << QByteArray("1000\n") << QByteArray("250\n") << QByteArray("300") << 0.25f;
    QTest::newRow("no actual file") << QByteArray("200") << QByteArray() << QByteArray("50") << 0.25f;
    QTest::newRow("junk in actual, brightness used") << QByteArray("100") << QByteArray("abc") << QByteArray("40") << 0.4f;
    QTest::newRow("above the maximum") << QByteArray("100") << QByteArray("140") << QByteArray("") << 1.0f;
    QTest::newRow("maximum of 0") << QByteArray("0") << QByteArray("0") << QByteArray("0") << -1.0f;
    QTest::newRow("junk maximum") << QByteArray("\xff\xfe") << QByteArray("3") << QByteArray("3") << -1.0f;
    QTest::newRow("negative") << QByteArray("100") << QByteArray("-5") << QByteArray("-5") << -1.0f;
}

void TestLinuxDisplays::backlightLevels()
{
    QFETCH(QByteArray, max);
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, requested);
    QFETCH(float, level);
    put(sys("class/backlight/intel_backlight/max_brightness"), max);
    if (!actual.isEmpty())
        put(sys("class/backlight/intel_backlight/actual_brightness"), actual);
    put(sys("class/backlight/intel_backlight/brightness"), requested);
    Backlight backlight(root());
    const auto read = backlight.level(QStringLiteral("intel_backlight"));
    if (level < 0) {
        QVERIFY(!read);
        // A maximum of 0 or junk is no backlight at all.
        const bool maxOk = max.trimmed().toLong() > 0;
        QCOMPARE(backlight.deviceFor(QStringLiteral("eDP-1")).has_value(), maxOk);
    } else {
        QVERIFY(read);
        QCOMPARE(*read, level);
    }
}

void TestLinuxDisplays::backlightChoice()
{
    // The connector's own device wins; otherwise firmware before raw.
    put(sys("class/backlight/acpi_video0/max_brightness"), "15");
    put(sys("class/backlight/acpi_video0/type"), "firmware");
    put(sys("class/backlight/intel_backlight/max_brightness"), "96000");
    put(sys("class/backlight/intel_backlight/type"), "raw");
    QDir().mkpath(sys("devices/pci/card0-eDP-1"));
    link(sys("devices/pci/card0-eDP-1"), sys("class/backlight/intel_backlight/device"));
    Backlight backlight(root());
    QCOMPARE(backlight.deviceFor(QStringLiteral("eDP-1")), std::optional(QStringLiteral("intel_backlight")));
    QCOMPARE(backlight.deviceFor(QStringLiteral("LVDS-1")), std::optional(QStringLiteral("acpi_video0")));
}

void TestLinuxDisplays::backlightWriteWithoutLogind()
{
    // No system bus here: the file is written straight away.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root()) + "/no-bus");
    put(sys("class/backlight/intel_backlight/max_brightness"), "1000");
    put(sys("class/backlight/intel_backlight/brightness"), "100");
    Backlight backlight(root());
    QVERIFY(backlight.setLevel(QStringLiteral("intel_backlight"), 0.4567f));
    QCOMPARE(get(sys("class/backlight/intel_backlight/brightness")), QByteArray("457"));
    QVERIFY(!backlight.setLevel(QStringLiteral("missing"), 0.5f));
}

void TestLinuxDisplays::connectorsAndBuses()
{
    // DVI with a ddc link, DisplayPort with an AUX i2c folder, HDMI without.
    QDir().mkpath(sys("devices/i2c-4"));
    link(sys("devices/i2c-4"), sys("class/drm/card0-DVI-D-1/ddc"));
    QDir().mkpath(sys("class/drm/card0-DP-2/i2c-7"));
    QDir().mkpath(sys("class/drm/card0-HDMI-A-1"));
    QDir().mkpath(sys("devices/weird"));
    link(sys("devices/weird"), sys("class/drm/card1-DP-9/ddc")); // not an i2c adapter
    QDir().mkpath(sys("class/drm/card0"));
    QDir().mkpath(sys("class/drm/renderD128"));

    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("DVI-D-1")), std::optional(4));
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("DP-2")), std::optional(7));
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("HDMI-A-1")), std::nullopt);
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("DP-9")), std::nullopt);
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("VGA-1")), std::nullopt);

    QCOMPARE(LinuxDisplays::drmConnector(root(), QStringLiteral("HDMI-1")), QStringLiteral("HDMI-A-1"));
    QCOMPARE(LinuxDisplays::drmConnector(root(), QStringLiteral("HDMI1")), QStringLiteral("HDMI-A-1"));
    QCOMPARE(LinuxDisplays::drmConnector(root(), QStringLiteral("DP-2")), QStringLiteral("DP-2"));
    QCOMPARE(LinuxDisplays::drmConnector(root(), QStringLiteral("screen")), QString());

    // A bus that does not exist, or is no I2C device, gives no working service.
    QVERIFY(!I2CBus::open(root(), 4));
    put(root() + QStringLiteral("/dev/i2c-4"), "");
    auto service = I2CBus::open(root(), 4);
    QVERIFY(service);
    uint8_t byte = 0;
    QVERIFY(I2CBus::write(*service, 0x37, 0x51, &byte, 1) != 0);
    QVERIFY(I2CBus::read(*service, 0x37, 0, &byte, 1) != 0);
}

void TestLinuxDisplays::tableOverTheFixture()
{
    put(sys("class/backlight/intel_backlight/max_brightness"), "100");
    put(sys("class/backlight/intel_backlight/brightness"), "30");
    QDir().mkpath(sys("devices/i2c-4"));
    link(sys("devices/i2c-4"), sys("class/drm/card0-DP-1/ddc"));
    QDir().mkpath(sys("class/drm/card0-eDP-1"));
    put(root() + QStringLiteral("/dev/i2c-4"), "");

    const QHash<uint32_t, QString> connectors{{1, QStringLiteral("eDP-1")}, {2, QStringLiteral("DP-1")}};
    LinuxDisplays displays(root(), [&](uint32_t id) { return connectors.value(id); },
                           [](uint32_t id) { return id == 1; });
    DisplayServices api = displays.api();
    api.sleep = [](std::chrono::milliseconds) {};
    QVERIFY(api.canChange(1));
    QVERIFY(!api.canChange(2)); // only the built-in panel has the backlight
    float level = 0;
    QCOMPARE(api.getBrightness(1, &level), 0);
    QCOMPARE(level, 0.3f);
    QCOMPARE(api.getBrightness(2, &level), -1);
    QCOMPARE(api.serviceForDisplay(1), 0u);
    const uint32_t handle = api.serviceForDisplay(2);
    QCOMPARE(handle, 5u);
    auto service = api.avCreate(handle);
    QVERIFY(service);
    // A device that answers nothing sensible: the read fails, nothing hangs.
    QCOMPARE(DDC::read(api, *service, DDC::luminance).has_value(), false);
    QVERIFY(!DDC::write(api, *service, DDC::luminance, 50));
}

QTEST_GUILESS_MAIN(TestLinuxDisplays)
#include "tst_linuxdisplays.moc"
