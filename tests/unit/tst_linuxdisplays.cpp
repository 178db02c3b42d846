// The Linux display backend on fixture trees of sysfs and /dev.
#include "displays/ddc.h"
#include "platform/linux/backlight.h"
#include "platform/linux/gammajournal.h"
#include "platform/linux/gammaramp.h"
#include "platform/linux/i2cbus.h"
#include "platform/linux/linuxdisplays.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

// A first EDID block: the header, then a serial number that tells monitors apart.
QByteArray edid(int serial)
{
    QByteArray block(I2CBus::edidBlock, '\0');
    std::memcpy(block.data(), "\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    block[12] = char(serial);
    block[127] = char(serial * 7);
    return block;
}

GammaRamp ramp(int size, uint16_t top)
{
    GammaRamp r;
    for (int i = 0; i < size; ++i) {
        const auto v = uint16_t(uint32_t(top) * i / (size - 1));
        r.red.append(v);
        r.green.append(uint16_t(v / 2));
        r.blue.append(uint16_t(v / 3));
    }
    return r;
}

// A GetCrtcGamma reply as the server sends it: 32-byte header, then the lists.
QByteArray gammaReply(const GammaRamp &r, int sizeField, int dropBytes = 0)
{
    QByteArray bytes(32, '\0');
    bytes[0] = 1;
    const auto size = uint16_t(sizeField);
    std::memcpy(bytes.data() + 8, &size, 2);
    for (const QVector<uint16_t> *list : {&r.red, &r.green, &r.blue})
        bytes.append(reinterpret_cast<const char *>(list->constData()), list->size() * 2);
    while (bytes.size() % 4)
        bytes.append('\0');
    const auto length = uint32_t((bytes.size() - 32) / 4);
    std::memcpy(bytes.data() + 4, &length, 4);
    bytes.chop(dropBytes);
    return bytes;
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
    void backlightKeepsTheLevelWritten();
    void connectorsAndBuses();
    void connectorNamesKeepTheirDashes_data();
    void connectorNamesKeepTheirDashes();
    void busesMatchedByEdid();
    void tableOverTheFixture();
    void gammaReplies_data();
    void gammaReplies();
    void journalRoundTrip();
    void journalJunk_data();
    void journalJunk();
    void journalFiles();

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
    QTest::newRow("junk that Latin-1 calls a space") << QByteArray("1\x85\n") << QByteArray("1") << QByteArray("1")
                                                     << -1.0f;
    QTest::newRow("maximum beyond 32 bits") << QByteArray("4294967296") << QByteArray("3") << QByteArray("3") << -1.0f;
    QTest::newRow("maximum beyond the kernel's int") << QByteArray("2147483648") << QByteArray("3") << QByteArray("3")
                                                     << -1.0f;
    QTest::newRow("largest maximum") << QByteArray("2147483647") << QByteArray("2147483647") << QByteArray("")
                                     << 1.0f;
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
        // A maximum of 0 or junk is no backlight at all, and takes no level.
        const bool maxOk = Backlight::parseValue(max).value_or(0) > 0;
        QCOMPARE(backlight.deviceFor(QStringLiteral("eDP-1")).has_value(), maxOk);
        if (!maxOk) {
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root()) + "/no-bus");
            QVERIFY(!backlight.setLevel(QStringLiteral("intel_backlight"), 1.0f));
            QCOMPARE(get(sys("class/backlight/intel_backlight/brightness")), requested);
        }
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

void TestLinuxDisplays::backlightKeepsTheLevelWritten()
{
    // Seven steps: 0.7 becomes step 5, which reads back as 0.714.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root()) + "/no-bus");
    put(sys("class/backlight/panel/max_brightness"), "7");
    put(sys("class/backlight/panel/brightness"), "2");
    Backlight backlight(root());
    QVERIFY(backlight.setLevel(QStringLiteral("panel"), 0.7f));
    QCOMPARE(get(sys("class/backlight/panel/brightness")), QByteArray("5"));
    QCOMPARE(backlight.level(QStringLiteral("panel")), std::optional(0.7f));
    // Another step set elsewhere reads as it is.
    put(sys("class/backlight/panel/brightness"), "3");
    QCOMPARE(backlight.level(QStringLiteral("panel")), std::optional(float(3.0 / 7.0)));
    // So does the written step under another maximum.
    put(sys("class/backlight/panel/brightness"), "5");
    put(sys("class/backlight/panel/max_brightness"), "10");
    QCOMPARE(backlight.level(QStringLiteral("panel")), std::optional(0.5f));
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

    // The same connector name on a second card with a bus: the name alone
    // can't tell which one is meant.
    QDir().mkpath(sys("devices/i2c-11"));
    link(sys("devices/i2c-11"), sys("class/drm/card1-DVI-D-1/ddc"));
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("DVI-D-1")), std::nullopt);

    // A bus that does not exist, or is no I2C device, gives no working service.
    QVERIFY(!I2CBus::open(root(), 4));
    put(root() + QStringLiteral("/dev/i2c-4"), "");
    auto service = I2CBus::open(root(), 4);
    QVERIFY(service);
    uint8_t byte = 0;
    QVERIFY(I2CBus::write(*service, 0x37, 0x51, &byte, 1) != 0);
    QVERIFY(I2CBus::read(*service, 0x37, 0, &byte, 1) != 0);
}

void TestLinuxDisplays::connectorNamesKeepTheirDashes_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("extra"); // one more connector beside the usual ones
    QTest::addColumn<QString>("connector");
    QTest::newRow("DP-11") << "DP-11" << "" << "DP-11";
    QTest::newRow("DP-1-1 (a hub's output)") << "DP-1-1" << "" << "DP-1-1";
    QTest::newRow("DP1-1 (another driver's name)") << "DP1-1" << "" << "DP-1-1";
    QTest::newRow("DP1-1 beside DP-1-1: the very name wins") << "DP1-1" << "card0-DP1-1" << "DP1-1";
    QTest::newRow("DP-1") << "DP-1" << "" << "DP-1";
    QTest::newRow("HDMI-1") << "HDMI-1" << "" << "HDMI-A-1";
    QTest::newRow("HDMI1") << "HDMI1" << "" << "HDMI-A-1";
    QTest::newRow("eDP-1") << "eDP-1" << "" << "eDP-1";
    QTest::newRow("unknown") << "DP-111" << "" << "";
}

void TestLinuxDisplays::connectorNamesKeepTheirDashes()
{
    QFETCH(QString, output);
    QFETCH(QString, extra);
    QFETCH(QString, connector);
    for (const char *name : {"card0-DP-1", "card0-DP-1-1", "card0-DP-11", "card0-HDMI-A-1", "card0-eDP-1"})
        QDir().mkpath(sys(QStringLiteral("class/drm/") + QLatin1String(name)));
    if (!extra.isEmpty())
        QDir().mkpath(sys(QStringLiteral("class/drm/") + extra));
    QCOMPARE(LinuxDisplays::drmConnector(root(), output), connector);
}

void TestLinuxDisplays::busesMatchedByEdid()
{
    // Two cards, each with a DP-1: the kernel's EDID copy tells them apart.
    QDir().mkpath(sys("devices/i2c-4"));
    link(sys("devices/i2c-4"), sys("class/drm/card0-DP-1/ddc"));
    put(sys("class/drm/card0-DP-1/edid"), edid(1));
    QDir().mkpath(sys("devices/i2c-9"));
    link(sys("devices/i2c-9"), sys("class/drm/card1-DP-1/ddc"));
    put(sys("class/drm/card1-DP-1/edid"), edid(2));
    put(sys("class/drm/card1-DP-1/i2c-9/x"), ""); // also an AUX folder: one bus either way
    // No EDID copy from the kernel: read on the bus itself.
    QDir().mkpath(sys("class/drm/card1-HDMI-A-3/i2c-12"));
    put(sys("class/drm/card1-HDMI-A-3/edid"), "");

    QList<int> busesRead;
    const auto onBus = [&](const QString &dir, int bus) {
        busesRead.append(bus);
        const QByteArray kernel = get(dir + QStringLiteral("/edid"));
        return kernel.isEmpty() && bus == 12 ? edid(3) : kernel;
    };
    QCOMPARE(I2CBus::busForEdid(root(), edid(2), onBus), std::optional(9));
    QCOMPARE(I2CBus::busForEdid(root(), edid(1), onBus), std::optional(4));
    QCOMPARE(I2CBus::busForEdid(root(), edid(3), onBus), std::optional(12));
    QCOMPARE(I2CBus::busForEdid(root(), edid(4), onBus), std::nullopt);
    // Extension blocks don't count; junk is no EDID.
    QCOMPARE(I2CBus::busForEdid(root(), edid(2) + QByteArray(128, 'x'), onBus), std::optional(9));
    busesRead.clear();
    QCOMPARE(I2CBus::busForEdid(root(), QByteArray(128, '\0'), onBus), std::nullopt);
    QCOMPARE(I2CBus::busForEdid(root(), edid(2).left(100), onBus), std::nullopt);
    QVERIFY(busesRead.isEmpty());

    // Through the table: X calls the second card's monitor DP-1 and the
    // first card's DP-3; the EDID decides, whatever the name.
    const QHash<uint32_t, QString> names{{1, QStringLiteral("DP-1")}, {2, QStringLiteral("DP-3")},
                                         {3, QStringLiteral("DP-1")}};
    const QHash<uint32_t, QByteArray> edids{{1, edid(2)}, {2, edid(1)}, {3, QByteArray()}};
    int edidCalls = 0;
    LinuxDisplays displays(root(), [&](uint32_t id) { return names.value(id); }, [](uint32_t) { return false; },
                           [&](uint32_t id) {
                               ++edidCalls;
                               return edids.value(id);
                           });
    DisplayServices api = displays.api();
    QCOMPARE(api.serviceForDisplay(1), 10u);
    QCOMPARE(api.serviceForDisplay(2), 5u);
    // Without an EDID, a name two cards share names no bus.
    QCOMPARE(api.serviceForDisplay(3), 0u);
    QCOMPARE(api.serviceForDisplay(1), 10u);
    QCOMPARE(edidCalls, 4);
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

void TestLinuxDisplays::gammaReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("valid");
    const GammaRamp r256 = ramp(256, 65535);
    QTest::newRow("as asked") << gammaReply(r256, 256) << 256 << true;
    QTest::newRow("odd size, padded") << gammaReply(ramp(3, 65535), 3) << 3 << true;
    QTest::newRow("the CRTC shrank meanwhile") << gammaReply(ramp(16, 65535), 16) << 256 << false;
    QTest::newRow("the CRTC grew meanwhile") << gammaReply(r256, 256) << 16 << false;
    QTest::newRow("size field beyond the reply") << gammaReply(ramp(16, 65535), 1024) << 1024 << false;
    QTest::newRow("reply cut short") << gammaReply(r256, 256, 2) << 256 << false;
    QTest::newRow("header only") << gammaReply(GammaRamp{}, 0) << 256 << false;
    QTest::newRow("less than a header") << QByteArray(20, '\0') << 256 << false;
}

void TestLinuxDisplays::gammaReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, expected);
    QFETCH(bool, valid);
    const auto parsed = gammaRampFromReply(reinterpret_cast<const uint8_t *>(reply.constData()), size_t(reply.size()),
                                           expected);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, ramp(expected, 65535));
}

void TestLinuxDisplays::journalRoundTrip()
{
    const QList<GammaJournal::Entry> entries{{63, ramp(256, 65535), ramp(256, 16384)},
                                             {64, ramp(1024, 60000), ramp(1024, 1)}};
    QCOMPARE(GammaJournal::decode(GammaJournal::encode(entries)), std::optional(entries));
    QCOMPARE(GammaJournal::decode(GammaJournal::encode({})), std::optional(QList<GammaJournal::Entry>{}));
}

void TestLinuxDisplays::journalJunk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = GammaJournal::encode({{63, ramp(4, 65535), ramp(4, 100)}});
    const qsizetype header = QByteArray("tavlo gamma 1\n").size();
    auto withCount = [&](quint32 count) {
        QByteArray b = good;
        std::memcpy(b.data() + header, &count, 4);
        return b;
    };
    auto withSize = [&](quint32 size) {
        QByteArray b = good;
        std::memcpy(b.data() + header + 8, &size, 4);
        return b;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another file") << QByteArray("[Desktop Entry]\n");
    QTest::newRow("magic only") << good.left(header);
    QTest::newRow("cut in a ramp") << good.left(good.size() - 1);
    QTest::newRow("bytes after the end") << good + 'x';
    QTest::newRow("more entries than it holds") << withCount(2);
    QTest::newRow("a huge count") << withCount(0xFFFFFFFF);
    QTest::newRow("a huge ramp") << withSize(0xFFFFFFF0);
    QTest::newRow("a ramp of 0") << withSize(0);
    QTest::newRow("a larger ramp than it holds") << withSize(5);
}

void TestLinuxDisplays::journalJunk()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(GammaJournal::decode(bytes), std::nullopt);
}

void TestLinuxDisplays::journalFiles()
{
    const QString runtime = root() + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // Only a private folder of this user, by an absolute path.
    const QString path = GammaJournal::pathFor(runtime, QStringLiteral(":0.0"));
    QCOMPARE(path, runtime + QStringLiteral("/tavlo-gamma-_0_0"));
    QCOMPARE(GammaJournal::pathFor(QStringLiteral("run"), QStringLiteral(":0")), QString());
    QCOMPARE(GammaJournal::pathFor(runtime, QString()), QString());
    QCOMPARE(GammaJournal::pathFor(runtime + QStringLiteral("/missing"), QStringLiteral(":0")), QString());
    QCOMPARE(GammaJournal::pathFor(runtime, QStringLiteral("../../x")), runtime + QStringLiteral("/tavlo-gamma-______x"));
    link(runtime, root() + QStringLiteral("/runlink"));
    QCOMPARE(GammaJournal::pathFor(root() + QStringLiteral("/runlink"), QStringLiteral(":0")), QString());
    const QString open = root() + QStringLiteral("/open");
    QVERIFY(QDir().mkpath(open));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    QCOMPARE(GammaJournal::pathFor(open, QStringLiteral(":0")), QString());

    // Written whole, for this user's eyes only, nothing left beside it.
    const QList<GammaJournal::Entry> entries{{63, ramp(256, 65535), ramp(256, 16384)}};
    QVERIFY(::umask(0) >= 0);
    QVERIFY(GammaJournal::save(path, entries));
    ::umask(022);
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(QDir(runtime).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tavlo-gamma-_0_0")});
    QCOMPARE(GammaJournal::load(path), std::optional(entries));

    // Junk, a link, a FIFO (no waiting), another user's file: no journal.
    put(path, "junk");
    QCOMPARE(GammaJournal::load(path), std::nullopt);
    const QString elsewhere = root() + QStringLiteral("/elsewhere");
    QVERIFY(GammaJournal::save(elsewhere, entries));
    QFile::remove(path);
    link(elsewhere, path);
    QCOMPARE(GammaJournal::load(path), std::nullopt);
    QFile::remove(path);
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    QCOMPARE(GammaJournal::load(path), std::nullopt);
    QFile::remove(path);
    QVERIFY(GammaJournal::save(path, entries));
    QVERIFY(::chown(QFile::encodeName(path).constData(), ::getuid() + 1, ::getgid()) == 0 || ::getuid() != 0);
    if (::getuid() == 0)
        QCOMPARE(GammaJournal::load(path), std::nullopt);
    QCOMPARE(GammaJournal::load(root() + QStringLiteral("/none")), std::nullopt);
}

QTEST_GUILESS_MAIN(TestLinuxDisplays)
#include "tst_linuxdisplays.moc"
