// The Linux display backend on fixture trees of sysfs and /dev.
#include "displays/ddc.h"
#include "displays/displaymanager.h"
#include "platform/linux/backlight.h"
#include "platform/linux/drmconnectors.h"
#include "platform/linux/drmscreens.h"
#include "platform/linux/edid.h"
#include "platform/linux/gammajournal.h"
#include "platform/linux/gammaramp.h"
#include "platform/linux/i2cbus.h"
#include "platform/linux/linuxdisplays.h"
#include "platform/linux/qtactivedisplays.h"
#include "platform/sim/manualclock.h"
#include "platform/sim/simdisplays.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes text to path, creating its parent folders first; a failed open records a test failure
// through QVERIFY, which returns from this helper only, so the caller carries on.
void put(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Makes path a symbolic link to target, creating parent folders, as sysfs trees hold links between
// devices and classes.
void link(const QString &target, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(QFile::link(target, path));
}

// Reads a whole file, or an empty array when it can't be opened, so a missing file and an empty
// one compare alike.
QByteArray get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A first EDID block: the header, then a serial number that tells monitors apart.
QByteArray edid(int serial)
{
    // Byte 12 holds the serial and the last byte the serial times seven, so blocks for different
    // serials differ in two places; everything after the header else stays zero. Serial 3 puts 3
    // at byte 12 and 21 at byte 127.
    QByteArray block(I2CBus::edidBlock, '\0');
    std::memcpy(block.data(), "\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    block[12] = char(serial);
    block[127] = char(serial * 7);
    return block;
}

// A monitor's first EDID block: vendor, product, serial and, unless empty,
// a monitor-name descriptor; the checksum holds.
QByteArray monitorEdid(const char *vendor, uint16_t product, uint32_t serial, const QByteArray &name)
{
    QByteArray b(I2CBus::edidBlock, '\0');
    std::memcpy(b.data(), "\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    // Each vendor letter minus '@' gives 1 to 26 for A to Z, packed five bits apiece into 15 bits
    // and stored high byte first. "DEL" gives 4<<10 | 5<<5 | 12 = 4268, 0x10AC, so bytes 8 and 9
    // are 0x10 and 0xAC.
    const int id = (vendor[0] - '@') << 10 | (vendor[1] - '@') << 5 | (vendor[2] - '@');
    b[8] = char(id >> 8);
    b[9] = char(id);
    // The product code goes low byte first: 0x40F4 puts 0xF4 in byte 10 and 0x40 in byte 11.
    b[10] = char(product);
    b[11] = char(product >> 8);
    // The serial is copied in host byte order into bytes 12 to 15.
    std::memcpy(b.data() + 12, &serial, 4);
    // The four 18-byte descriptors start at 54, 72, 90 and 108; each gets 0x10 in its fourth byte.
    for (int at = 54; at < 126; at += 18)
        b[at + 3] = char(0x10); // dummy descriptors
    if (!name.isEmpty()) {
        // The name goes in the second descriptor: tag 0xFC at byte 75, text from byte 77.
        b[72 + 3] = char(0xFC);
        QByteArray text = name.left(13);
        // Text shorter than 13 bytes ends in a line feed and spaces up to 13: a 5-byte name gets
        // '\n' and 7 spaces. A name of 13 or more is cut to 13 with no line feed.
        if (text.size() < 13)
            text += '\n' + QByteArray(12 - text.size(), ' ');
        std::memcpy(b.data() + 72 + 5, text.constData(), 13);
    }
    // The last byte makes all 128 bytes sum to 0 modulo 256: if the first 127 sum to 0x37, byte
    // 127 becomes 0xC9.
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = uint8_t(sum + uint8_t(b[i]));
    b[127] = char(uint8_t(-sum));
    return b;
}

// The same block with a serial-number descriptor in its third place.
QByteArray withSerialText(QByteArray b, const QByteArray &serial)
{
    // Third descriptor at 90: bytes 90 to 92 zeroed, tag 0xFF at 93, the serial text from 95
    // padded like the name; the checksum is recomputed since bytes changed.
    b[90] = b[91] = b[92] = 0;
    b[93] = char(0xFF);
    QByteArray text = serial.left(13);
    if (text.size() < 13)
        text += '\n' + QByteArray(12 - text.size(), ' ');
    std::memcpy(b.data() + 95, text.constData(), 13);
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = uint8_t(sum + uint8_t(b[i]));
    b[127] = char(uint8_t(-sum));
    return b;
}

QByteArray withVendor(QByteArray b, uint16_t vendor)
{
    // Rather than summing again, the last byte moves by the old vendor bytes' sum minus the new
    // ones', which keeps the 128-byte total modulo 256. Replacing 0x10, 0xAC with 0x00, 0x00 gives
    // a delta of 188, added to byte 127.
    const int delta = (uint8_t(b[8]) + uint8_t(b[9])) - ((vendor >> 8) + (vendor & 0xFF));
    b[8] = char(vendor >> 8);
    b[9] = char(vendor);
    b[127] = char(uint8_t(b[127]) + delta);
    return b;
}

// Builds a ramp of size entries rising linearly to top in red, with green at half and blue at a
// third of each value. For 256 entries up to 65535 the step is 257: entry 1 is red 257, green 128,
// blue 85.
GammaRamp ramp(int size, uint16_t top)
{
    GammaRamp r;
    for (int i = 0; i < size; ++i) {
        // The product is taken in 32 bits, since top times the index overflows 16 bits long before
        // the division.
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
    // Byte 0 marks a reply; the size field sits at offset 8 in host byte order.
    bytes[0] = 1;
    const auto size = uint16_t(sizeField);
    std::memcpy(bytes.data() + 8, &size, 2);
    for (const QVector<uint16_t> *list : {&r.red, &r.green, &r.blue})
        bytes.append(reinterpret_cast<const char *>(list->constData()), list->size() * 2);
    // The lists are padded to a multiple of 4 bytes, and the length field at offset 4 counts the
    // bytes after the header in 4-byte units: 3 entries give 18 list bytes, padded to 20, length
    // 5.
    while (bytes.size() % 4)
        bytes.append('\0');
    const auto length = uint32_t((bytes.size() - 32) / 4);
    std::memcpy(bytes.data() + 4, &length, 4);
    // dropBytes cuts the tail after the length was written, so the header claims more than the
    // reply holds.
    bytes.chop(dropBytes);
    return bytes;
}

// The laptop fixture under X: its two outputs, or XWayland's one output of
// the given mode ("?": unknown), over a copy of its sysfs in `root`, with
// the whole Linux display stack and a manager over it. Without `hdmi` the
// monitor is switched off.
struct LaptopStack
{
    LaptopStack(const QString &root, const QString &xwayland, bool hdmi = true) : top(root)
    {
        // The system bus address points at a socket path inside root where nothing is created, so
        // backlight writes go straight to the file as backlightWriteWithoutLogind checks.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root) + "/no-bus");
        const QString fixture = QStringLiteral(DRM_FIXTURES "/laptop/sys");
        // cp -a keeps the fixture's symbolic links, which the sysfs lookups follow; a failed copy
        // is recorded as a test failure.
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), fixture, root}), 0);
        // An empty regular file as i2c-5 lets the bus open while every DDC/CI exchange on it
        // fails.
        put(root + QStringLiteral("/dev/i2c-5"), "");
        if (!hdmi)
            put(root + QStringLiteral("/sys/class/drm/card0-HDMI-A-1/enabled"), "disabled\n");
        // addScreen adds one X output under id to the simulated display list and records its name
        // and EDID for the lookups DrmScreens is given.
        const auto addScreen = [&](uint32_t id, const QString &name, const QByteArray &bytes) {
            SimDisplays::Display d;
            d.number = id;
            d.name = name;
            x.displays.append(d);
            outputs.insert(id, name);
            edids.insert(id, bytes);
        };
        if (!xwayland.isEmpty()) {
            // Under XWayland the one output has no EDID; only its mode, when known, can tie it to
            // a connector.
            addScreen(63, QStringLiteral("XWAYLAND0"), {});
            if (xwayland != u'?')
                modes.insert(63, QSize(xwayland.section(u'x', 0, 0).toInt(), xwayland.section(u'x', 1, 1).toInt()));
        } else {
            // Under X11 both outputs report the EDID read from the copied sysfs, so each can join
            // its connector by EDID.
            addScreen(63, QStringLiteral("eDP-1"), get(sys(QStringLiteral("class/drm/card0-eDP-1/edid"))));
            addScreen(64, QStringLiteral("HDMI-1"), get(sys(QStringLiteral("class/drm/card0-HDMI-A-1/edid"))));
        }
        // displays and screens call each other through these lambdas: displays asks screens for a
        // connector, screens asks displays whether a connector is reachable. Each lambda
        // dereferences the member only when called, so neither may run before both members are
        // assigned.
        displays = std::make_unique<LinuxDisplays>(root, [this](uint32_t id) { return screens->connectorOf(id); });
        screens = std::make_unique<DrmScreens>(
            root, x, [this](uint32_t id) { return outputs.value(id); }, [this](uint32_t id) { return edids.value(id); },
            [this](uint32_t id) { return modes.contains(id) ? std::optional(modes.value(id)) : std::nullopt; },
            [this](const DrmConnector &c) { return displays->reachable(c); });
        api = displays->api();
        // The DDC sleep becomes a no-op, so exchanges with the failing bus never wait.
        api.sleep = [](std::chrono::milliseconds) {};
    }

    QString sys(const QString &path) const { return top + QStringLiteral("/sys/") + path; }
    QString backlight() const { return sys(QStringLiteral("class/backlight/intel_backlight/brightness")); }
    // Made and refreshed at the first call, every DDC/CI exchange done.
    DisplayManager &dm()
    {
        // Built on the first call; running refresh and then waitForDDC here means every later
        // caller sees rows whose DDC/CI exchanges have all finished.
        if (!manager) {
            manager = std::make_unique<DisplayManager>(api, *screens, clock);
            manager->refresh();
            manager->waitForDDC();
        }
        return *manager;
    }
    QStringList rows()
    {
        QStringList list;
        for (const DisplayBrightness &row : dm().displays())
            list.append(QStringLiteral("%1|%2|%3|%4").arg(row.name, row.badge).arg(row.isBuiltin).arg(row.brightness));
        return list;
    }

    // The copied root that sys() and backlight() build their paths under.
    QString top;
    SimDisplays x;
    // Keyed by X output id: the name, EDID and mode the DrmScreens lookups answer from.
    QHash<uint32_t, QString> outputs;
    QHash<uint32_t, QByteArray> edids;
    QHash<uint32_t, QSize> modes;
    std::unique_ptr<DrmScreens> screens;
    std::unique_ptr<LinuxDisplays> displays;
    DisplayServices api;
    ManualClock clock;
    // Declared last, so it is destroyed first, before the screens, api and clock it was built
    // over.
    std::unique_ptr<DisplayManager> manager;
};

} // namespace

class TestLinuxDisplays : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void backlightLevels_data();
    void backlightLevels();
    void backlightChoice_data();
    void backlightChoice();
    void backlightWriteWithoutLogind();
    void backlightKeepsTheLevelWritten();
    void connectorsAndBuses();
    void connectorNamesKeepTheirDashes_data();
    void connectorNamesKeepTheirDashes();
    void busesMatchedByEdid();
    void edidNames_data();
    void edidNames();
    void edidIdentity_data();
    void edidIdentity();
    void screensCarryTheMonitorsIdentity();
    void drmListing_data();
    void drmListing();
    void drmListingOrderAndState();
    void modeLines_data();
    void modeLines();
    void screensJoinConnectors_data();
    void screensJoinConnectors();
    void unreachableConnectorsAreLeftOut();
    void laptopRowsOverTheFixture_data();
    void laptopRowsOverTheFixture();
    void oneScreenIsNeverBlackedOut_data();
    void oneScreenIsNeverBlackedOut();
    void activeDisplaysCountConnectors();
    void gammaReplies_data();
    void gammaReplies();
    void journalRoundTrip();
    void journalJunk_data();
    void journalJunk();
    void journalFiles();

private:
    // init() gives every test function and data row a fresh temporary root; replacing it removes
    // the previous tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString root() const { return m_dir->path(); }
    QString sys(const QString &p) const { return root() + QStringLiteral("/sys/") + p; }
    // DRM_FIXTURES holds the prepared machine trees these tests read: laptop, desktop and mst.
    static QString fixtureRoot(const QString &machine) { return QStringLiteral(DRM_FIXTURES "/") + machine; }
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
    // Levels come from actual_brightness when it holds a number, else from brightness: 250/1000 =
    // 0.25 over a requested 300, 50/200 = 0.25 without the actual file, 40/100 when actual is
    // junk, and 140/100 clamps to 1.0.
    QTest::newRow("actual wins") << QByteArray("1000\n") << QByteArray("250\n") << QByteArray("300") << 0.25f;
    QTest::newRow("no actual file") << QByteArray("200") << QByteArray() << QByteArray("50") << 0.25f;
    QTest::newRow("junk in actual, brightness used") << QByteArray("100") << QByteArray("abc") << QByteArray("40") << 0.4f;
    QTest::newRow("above the maximum") << QByteArray("100") << QByteArray("140") << QByteArray("") << 1.0f;
    // Rejected inputs: a maximum of 0, a non-number, a negative level, a byte that Latin-1
    // trimming would take as whitespace, 2^32 and 2^31; 2147483647 is still accepted and an equal
    // level reads as 1.0.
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
    // An empty actual column means no actual_brightness file at all.
    if (!actual.isEmpty())
        put(sys("class/backlight/intel_backlight/actual_brightness"), actual);
    put(sys("class/backlight/intel_backlight/brightness"), requested);
    Backlight backlight(root());
    const auto read = backlight.level(QStringLiteral("intel_backlight"));
    if (level < 0) {
        QVERIFY(!read);
        // A maximum of 0 or junk is no backlight at all, and takes no level.
        const bool maxOk = Backlight::parseValue(max).value_or(0) > 0;
        // deviceFor must find the device exactly when its maximum parses above 0; the "negative"
        // row has a good maximum, so its device is found though it yields no level.
        QCOMPARE(backlight.deviceFor(sys("class/drm/card0-eDP-1")).has_value(), maxOk);
        if (!maxOk) {
            // With no bus to reach, setLevel on a device without a usable maximum fails and leaves
            // brightness as it was written.
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root()) + "/no-bus");
            QVERIFY(!backlight.setLevel(QStringLiteral("intel_backlight"), 1.0f));
            QCOMPARE(get(sys("class/backlight/intel_backlight/brightness")), requested);
        }
    } else {
        QVERIFY(read);
        QCOMPARE(*read, level);
    }
}

void TestLinuxDisplays::backlightChoice_data()
{
    // Devices as "name:type:parent", the parent one of "connector" (our
    // eDP-1), "gpu" (its card's PCI device), "firmware" (that device's ACPI
    // node), "other" (the second card's DP-1), "otherGpu", or none.
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("chosen"); // empty: none
    // As the rows show: a device tied to our connector, its GPU or the GPU's firmware node beats
    // any untied one; among tied ones the type outranks closeness, firmware and platform both
    // before raw; devices tied to the other card never win; an unknown type ranks last.
    QTest::newRow("the connector's own") << QStringList{"intel_backlight:raw:connector"} << "intel_backlight";
    QTest::newRow("tied beats untied, whatever the kind")
        << QStringList{"acpi_video0:firmware:", "intel_backlight:raw:connector"} << "intel_backlight";
    QTest::newRow("firmware on the GPU before raw on the connector")
        << QStringList{"acpi_video0:firmware:firmware", "intel_backlight:raw:connector"} << "acpi_video0";
    QTest::newRow("platform before raw, both on the GPU")
        << QStringList{"amdgpu_bl0:raw:gpu", "vendor:platform:gpu"} << "vendor";
    QTest::newRow("another card's panel is not ours")
        << QStringList{"nv_backlight:firmware:other", "amdgpu_bl1:raw:otherGpu"} << "";
    QTest::newRow("nothing tied: the best of the untied")
        << QStringList{"nv_backlight:raw:other", "dell_backlight:platform:", "odd:raw:"} << "dell_backlight";
    QTest::newRow("unknown type last") << QStringList{"a:weird:", "b:raw:"} << "b";
    QTest::newRow("none") << QStringList{} << "";
}

void TestLinuxDisplays::backlightChoice()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, chosen);
    // Two cards as the kernel lays them out, their connectors linked from class/drm.
    const QString gpu = sys("devices/pci0000:00/0000:00:02.0");
    const QString otherGpu = sys("devices/pci0000:00/0000:01:00.0");
    QDir().mkpath(sys("devices/LNXSYSTM:00/LNXVIDEO:00"));
    link(sys("devices/LNXSYSTM:00/LNXVIDEO:00"), gpu + QStringLiteral("/firmware_node"));
    // For each card: a connected connector folder, the card's device link back to its PCI folder,
    // and class/drm links to the card and the connector, the links a lookup starting at
    // class/drm/card0-eDP-1 can follow.
    for (const auto &[dir, card, connector] : {std::tuple(gpu, "card0", "eDP-1"), std::tuple(otherGpu, "card1", "DP-1")}) {
        const QString cardDir = dir + QStringLiteral("/drm/") + QLatin1String(card);
        const QString connectorDir = cardDir + u'/' + QLatin1String(card) + u'-' + QLatin1String(connector);
        put(connectorDir + QStringLiteral("/status"), "connected");
        link(dir, cardDir + QStringLiteral("/device"));
        link(cardDir, sys("class/drm/") + QLatin1String(card));
        link(connectorDir, sys("class/drm/") + QLatin1String(card) + u'-' + QLatin1String(connector));
    }
    const QHash<QString, QString> parents{{"connector", gpu + "/drm/card0/card0-eDP-1"},
                                          {"gpu", gpu},
                                          {"firmware", sys("devices/LNXSYSTM:00/LNXVIDEO:00")},
                                          {"other", otherGpu + "/drm/card1/card1-DP-1"},
                                          {"otherGpu", otherGpu}};
    // "intel_backlight:raw:connector" becomes class/backlight/intel_backlight with maximum 100,
    // type "raw" and a device link to the eDP-1 connector folder; an empty parent leaves the link
    // out.
    for (const QString &device : devices) {
        const QStringList parts = device.split(u':');
        const QString dir = sys("class/backlight/") + parts[0];
        put(dir + QStringLiteral("/max_brightness"), "100");
        put(dir + QStringLiteral("/type"), parts[1].toUtf8() + '\n');
        if (!parts[2].isEmpty())
            link(parents.value(parts[2]), dir + QStringLiteral("/device"));
    }
    Backlight backlight(root());
    const auto device = backlight.deviceFor(sys("class/drm/card0-eDP-1"));
    QCOMPARE(device.value_or(QString()), chosen);
}

void TestLinuxDisplays::backlightWriteWithoutLogind()
{
    // No system bus here: the file is written straight away.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root()) + "/no-bus");
    put(sys("class/backlight/intel_backlight/max_brightness"), "1000");
    put(sys("class/backlight/intel_backlight/brightness"), "100");
    Backlight backlight(root());
    // 0.4567 of the maximum 1000 is 456.7, written as 457, so the step is rounded rather than cut.
    QVERIFY(backlight.setLevel(QStringLiteral("intel_backlight"), 0.4567f));
    QCOMPARE(get(sys("class/backlight/intel_backlight/brightness")), QByteArray("457"));
    // A device with no folder can't be set.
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
    // The level read back is the 0.7 asked for, not 5/7 = 0.714, while the file still holds step 5
    // under a maximum of 7.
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
    // card0 and renderD128 are class/drm entries naming no connector, so the lookups must pass
    // over them.
    QDir().mkpath(sys("class/drm/card0"));
    QDir().mkpath(sys("class/drm/renderD128"));

    // DVI-D-1 reaches i2c-4 through its ddc link and DP-2 i2c-7 through its subfolder; HDMI-A-1
    // has neither, DP-9's link target is not named i2c-N, and VGA-1 has no folder.
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("DVI-D-1")), std::optional(4));
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("DP-2")), std::optional(7));
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("HDMI-A-1")), std::nullopt);
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("DP-9")), std::nullopt);
    QCOMPARE(I2CBus::busFor(root(), QStringLiteral("VGA-1")), std::nullopt);

    // X names map to DRM connector names, "HDMI-1" and "HDMI1" both to HDMI-A-1; a name matching
    // no connector gives an empty string.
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
    QCOMPARE(I2CBus::problem(root(), 4), LinkProblem::NoDriver); // no node: i2c-dev is not loaded
    put(root() + QStringLiteral("/dev/i2c-4"), "");
    // An empty regular file opens, and the problem is then neither the driver nor access.
    auto service = I2CBus::open(root(), 4);
    QVERIFY(service);
    QCOMPARE(I2CBus::problem(root(), 4), LinkProblem::Unknown);
    if (::geteuid() != 0) { // root opens any node
        // Without write permission the node can't be opened read-write by a normal user, reported
        // as NoAccess; the write bit is restored afterwards.
        QFile::setPermissions(root() + QStringLiteral("/dev/i2c-4"), QFileDevice::ReadOwner);
        QCOMPARE(I2CBus::problem(root(), 4), LinkProblem::NoAccess);
        QFile::setPermissions(root() + QStringLiteral("/dev/i2c-4"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    uint8_t byte = 0;
    // A plain file takes no I2C transfer, so both calls return nonzero.
    QVERIFY(I2CBus::write(*service, 0x37, 0x51, &byte, 1) != 0);
    QVERIFY(I2CBus::read(*service, 0x37, 0, &byte, 1) != 0);
}

void TestLinuxDisplays::connectorNamesKeepTheirDashes_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("extra"); // one more connector beside the usual ones
    QTest::addColumn<QString>("connector");
    // Rows: the X name, one extra connector folder or empty, and the connector expected. DP-11
    // stays DP-11; DP1-1 gains a dash to match DP-1-1 unless card0-DP1-1 exists by that very name;
    // DP-111 matches nothing.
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
    // Every row starts from the same five connectors on card0.
    for (const char *name : {"card0-DP-1", "card0-DP-1-1", "card0-DP-11", "card0-HDMI-A-1", "card0-eDP-1"})
        QDir().mkpath(sys(QStringLiteral("class/drm/") + QLatin1String(name)));
    if (!extra.isEmpty())
        QDir().mkpath(sys(QStringLiteral("class/drm/") + extra));
    QCOMPARE(LinuxDisplays::drmConnector(root(), output), connector);
}

void TestLinuxDisplays::busesMatchedByEdid()
{
    // Buses that no connector links to: the one answering at 0x50 with the
    // monitor's EDID is its link. A bus a connector owns is never read.
    QDir().mkpath(sys("devices/i2c-4"));
    // The ddc link makes i2c-4 DP-1's own bus, so the search skips it.
    link(sys("devices/i2c-4"), sys("class/drm/card0-DP-1/ddc"));
    for (int bus : {4, 6, 8, 12})
        QDir().mkpath(sys(QStringLiteral("class/i2c-dev/i2c-%1").arg(bus)));
    // A folder with no bus number in its name is ignored.
    QDir().mkpath(sys("class/i2c-dev/i2c-x"));
    QList<int> busesRead;
    // Records each bus read and answers: bus 8 the serial-3 block with an extension after it, bus
    // 12 the serial-5 block alone, every other bus nothing.
    const auto onBus = [&](int bus) {
        busesRead.append(bus);
        return bus == 8 ? edid(3) + QByteArray(128, 'x') : bus == 12 ? edid(5) : QByteArray();
    };
    // Only the first 128-byte block is compared: serial 3 matches bus 8 despite its extension, and
    // serial 5 with an extension of its own matches bus 12's single block.
    QCOMPARE(I2CBus::busForEdid(root(), edid(3), onBus), std::optional(8));
    QVERIFY(!busesRead.contains(4));
    QCOMPARE(I2CBus::busForEdid(root(), edid(5) + QByteArray(128, 'y'), onBus), std::optional(12));
    // A monitor no bus answers for gives nullopt.
    QCOMPARE(I2CBus::busForEdid(root(), edid(4), onBus), std::nullopt);
    QVERIFY(!busesRead.contains(4));
    busesRead.clear();
    // Neither a block without the header nor one cut to 100 bytes causes any bus to be read.
    QCOMPARE(I2CBus::busForEdid(root(), QByteArray(128, '\0'), onBus), std::nullopt);
    QCOMPARE(I2CBus::busForEdid(root(), edid(3).left(100), onBus), std::nullopt);
    QVERIFY(busesRead.isEmpty());
}

void TestLinuxDisplays::edidNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("serial");
    const QByteArray dell = monitorEdid("DEL", 0x40F4, 1001, "DELL U2720Q");
    // displayName prefers the name descriptor and parse reports the serial from bytes 12 to 15;
    // extension blocks after the first change neither.
    QTest::newRow("monitor name") << dell << "DELL U2720Q" << 1001u;
    QTest::newRow("extension blocks after it") << dell + QByteArray(128, '\x02') << "DELL U2720Q" << 1001u;
    // Without a name descriptor the vendor letters and the product in four hex digits are shown.
    QTest::newRow("no name: vendor and product") << monitorEdid("BOE", 0x0A1B, 0, {}) << "BOE 0x0A1B" << 0u;
    // Thirteen letters fill the field, so no line feed ends them.
    QTest::newRow("13 letters, no line feed") << monitorEdid("AUO", 1, 2, "ABCDEFGHIJKLM") << "ABCDEFGHIJKLM" << 2u;
    QTest::newRow("control and 8-bit bytes dropped")
        << monitorEdid("AUO", 1, 2, QByteArray("A\x1b[2J\xe9" "B")) << "A[2JB" << 2u;
    // With vendor bytes of 0 the letters fall outside A to Z, so only the product is shown: 0x12
    // as "0x0012".
    QTest::newRow("a vendor code out of range") << withVendor(monitorEdid("DEL", 0x12, 3, {}), 0x0000) << "0x0012" << 3u;
    QByteArray broken = dell;
    // Raising byte 127 by one breaks the checksum, so neither a name nor a parse result comes
    // back.
    broken[127] = char(broken[127] + 1);
    QTest::newRow("wrong checksum") << broken << "" << 0u;
    QTest::newRow("cut short") << dell.left(127) << "" << 0u;
    QTest::newRow("no header") << QByteArray(128, '\0') << "" << 0u;
}

void TestLinuxDisplays::edidNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(uint, serial);
    QCOMPARE(Edid::displayName(bytes), name);
    const auto info = Edid::parse(bytes);
    // parse succeeds on exactly the rows that have a name.
    QCOMPARE(info.has_value(), !name.isEmpty());
    if (info)
        QCOMPARE(info->serial, serial);
}

void TestLinuxDisplays::edidIdentity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("identity");
    const QByteArray dell = monitorEdid("DEL", 0x40F4, 1001, "DELL U2720Q");
    // Vendor letters, product in four hex digits, then the serial text when there is one, else the
    // number; either way the port doesn't enter it.
    QTest::newRow("serial text, on any port") << withSerialText(dell, "7XK2C43") << "DP-1" << "DEL-40F4-7XK2C43";
    QTest::newRow("serial text, on another") << withSerialText(dell, "7XK2C43") << "HDMI-A-1" << "DEL-40F4-7XK2C43";
    QTest::newRow("serial number") << dell << "DP-1" << "DEL-40F4-1001";
    // Without a serial, or with the 0x01010101 serial the row calls a placeholder, the port
    // follows '@', so two such monitors on different ports differ.
    QTest::newRow("no serial: the port tells twins apart") << monitorEdid("BOE", 0x0A1B, 0, {}) << "eDP-1"
                                                           << "BOE-0A1B@eDP-1";
    QTest::newRow("the placeholder serial") << monitorEdid("AUO", 1, 0x01010101, {}) << "DP-2" << "AUO-0001@DP-2";
    QByteArray broken = dell;
    broken[127] = char(broken[127] + 1);
    QTest::newRow("no EDID") << broken << "DP-1" << "";
}

void TestLinuxDisplays::edidIdentity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, port);
    QFETCH(QString, identity);
    QCOMPARE(Edid::identity(bytes, port), identity);
}

void TestLinuxDisplays::screensCarryTheMonitorsIdentity()
{
    // One model on two cards: each its own, by its serial; X's output that
    // joins a connector takes the connector's.
    const QString tree = fixtureRoot(QStringLiteral("desktop"));
    // Each connected connector's EDID, keyed as "cardN-name".
    QHash<QString, QByteArray> edids;
    for (const DrmConnector &c : DrmConnectors::connected(tree))
        edids.insert(QStringLiteral("card%1-%2").arg(c.card).arg(c.name), c.edid);
    SimDisplays x;
    SimDisplays::Display output;
    output.number = 63;
    output.name = QStringLiteral("DP-1");
    x.displays.append(output);
    SimDisplays::Display plain;
    plain.number = 64;
    plain.name = QStringLiteral("VGA-1");
    x.displays.append(plain);
    // Output 63 reports card1-DP-1's EDID, output 64 none; no mode lookup is given and every
    // connector counts as reachable.
    DrmScreens screens(
        tree, x, [](uint32_t id) { return id == 63 ? QStringLiteral("DP-1") : QStringLiteral("VGA-1"); },
        [&](uint32_t id) { return id == 63 ? edids.value(QStringLiteral("card1-DP-1")) : QByteArray(); }, {},
        [](const DrmConnector &) { return true; });
    QHash<QString, QString> identities;
    for (const ScreenService::Screen &s : screens.screens()) {
        const auto connector = screens.connectorOf(*s.number);
        // Screens with a connector are keyed by it, the others by their name.
        identities.insert(connector ? QStringLiteral("card%1-%2").arg(connector->card).arg(connector->name) : s.name,
                          s.identity);
    }
    // card1's identity is the one Edid::identity derives from its EDID and the port name.
    QCOMPARE(identities.value(QStringLiteral("card1-DP-1")),
             Edid::identity(edids.value(QStringLiteral("card1-DP-1")), QStringLiteral("DP-1")));
    // card0's DP-1, a screen with no X output, still gets an identity of its own, different from
    // card1's.
    QVERIFY(!identities.value(QStringLiteral("card0-DP-1")).isEmpty());
    QVERIFY(identities.value(QStringLiteral("card0-DP-1")) != identities.value(QStringLiteral("card1-DP-1")));
    // Nothing but X's name.
    QCOMPARE(identities.value(QStringLiteral("VGA-1")), QStringLiteral("output:VGA-1"));
}

void TestLinuxDisplays::drmListing_data()
{
    QTest::addColumn<QString>("fixture");
    // card-connector | built in | bus | name | modes
    QTest::addColumn<QStringList>("connectors");
    // The laptop's DP port is not connected, so only the panel and the HDMI monitor are listed.
    QTest::newRow("laptop: panel and HDMI, an empty DP port")
        << "laptop"
        << QStringList{"card0-eDP-1|builtin|3|BOE 0x0A1B|1920x1080 1680x1050 1440x900 1280x800",
                       // Each size once, an interlaced one as progressive.
                       "card0-HDMI-A-1||5|LG HDR 4K|3840x2160 2560x1440 1920x1080 1280x720 1024x768 800x600 "
                       "720x480 640x480"};
    // The same model on two cards gives two rows with their own buses.
    QTest::newRow("desktop: one model on two cards")
        << "desktop"
        << QStringList{"card0-DP-1||7|DELL U2720Q|3840x2160 2560x1440 1920x1080 1280x720",
                       "card1-DP-1||9|DELL U2720Q|3840x2160 2560x1440 1920x1080 1280x720"};
    // An MST output without EDID shows its connector name and, without a modes file, lists no
    // modes.
    QTest::newRow("MST hub: its outputs, one without EDID, no modes file")
        << "mst" << QStringList{"card0-DP-1-1||11|HP E24 G4|", "card0-DP-1-2||12|DP-1-2|"};
}

void TestLinuxDisplays::drmListing()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, connectors);
    QStringList listed;
    // Rows keep the order DrmConnectors::connected gives, which the comparison checks too.
    for (const DrmConnector &c : DrmConnectors::connected(fixtureRoot(fixture))) {
        QStringList modes;
        for (const QSize &m : c.modes)
            modes.append(QStringLiteral("%1x%2").arg(m.width()).arg(m.height()));
        listed.append(QStringLiteral("card%1-%2|%3|%4|%5|%6")
                          .arg(c.card)
                          .arg(c.name, c.builtin ? QStringLiteral("builtin") : QString(),
                               c.bus ? QString::number(*c.bus) : QString(), c.displayName(), modes.join(u' ')));
    }
    QCOMPARE(listed, connectors);
}

void TestLinuxDisplays::modeLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QSize>>("modes");
    QTest::newRow("empty") << QByteArray() << QList<QSize>{};
    QTest::newRow("no line feed at the end") << QByteArray("1280x800") << QList<QSize>{{1280, 800}};
    // Only lines of two positive integers joined by a lone 'x' count: blank, "x", a zero width, a
    // missing height, a negative width, a spaced line and non-ASCII bytes are skipped.
    QTest::newRow("junk lines skipped")
        << QByteArray("1920x1080\n\nx\n0x480\n640x\n-640x480\n1920 x 1080\n\xff\xfe\n2560x1440\n")
        << QList<QSize>{{1920, 1080}, {2560, 1440}};
    // A width beyond int range drops the line rather than wrapping.
    QTest::newRow("a number beyond any int") << QByteArray("12345678901234x1\n") << QList<QSize>{};
}

void TestLinuxDisplays::modeLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QSize>, modes);
    QCOMPARE(DrmConnectors::parseModes(text), modes);
}

void TestLinuxDisplays::drmListingOrderAndState()
{
    // Numbers in their order, on every card; switched-off, junk and
    // not-quite-connected connectors left out.
    for (const char *entry : {"card10-DP-1", "card2-DP-10", "card2-DP-2", "card2-DP-1-10", "card2-DP-1-9", "card2-eDP-1"})
        put(sys("class/drm/") + QLatin1String(entry) + QStringLiteral("/status"), "connected\n");
    // "connected" without a line feed counts as well; HDMI-A-1 is switched off and left out,
    // HDMI-A-2 is enabled and kept.
    put(sys("class/drm/card2-HDMI-A-1/status"), "connected");
    put(sys("class/drm/card2-HDMI-A-1/enabled"), "disabled\n");
    put(sys("class/drm/card2-HDMI-A-2/status"), "connected");
    put(sys("class/drm/card2-HDMI-A-2/enabled"), "enabled");
    // "unknown", "connected-ish" and a folder with no status file are not connected.
    put(sys("class/drm/card2-VGA-1/status"), "unknown");
    put(sys("class/drm/card2-DP-3/status"), "connected-ish");
    QDir().mkpath(sys("class/drm/card2-DP-4"));
    // A status that would never answer a read is no status.
    QDir().mkpath(sys("class/drm/card2-DP-5"));
    // Opening a FIFO for reading waits for a writer, so the listing must skip it rather than read
    // it.
    QVERIFY(::mkfifo(QFile::encodeName(sys("class/drm/card2-DP-5/status")).constData(), 0600) == 0);
    // card2 itself is a card, not a connector; "cardX" carries no card number.
    put(sys("class/drm/card2/status"), "connected");
    put(sys("class/drm/cardX-DP-1/status"), "connected");
    // The kernel numbers cards without leading zeros: "card02" is no card 2.
    put(sys("class/drm/card02-DP-1/status"), "connected");
    QStringList names;
    for (const DrmConnector &c : DrmConnectors::connected(root()))
        names.append(QStringLiteral("card%1-%2").arg(c.card).arg(c.name));
    // Sorted by card number, card 10 after card 2, then by name with numbers compared as numbers:
    // DP-1-9 before DP-1-10, DP-2 before DP-10, and eDP-1 ahead of HDMI-A-2.
    QCOMPARE(names, (QStringList{"card2-DP-1-9", "card2-DP-1-10", "card2-DP-2", "card2-DP-10", "card2-eDP-1",
                                 "card2-HDMI-A-2", "card10-DP-1"}));
}

void TestLinuxDisplays::screensJoinConnectors_data()
{
    QTest::addColumn<QString>("fixture");
    // X's screens as "output name|EDID|mode" where the EDID is that of a
    // connector ("card1-DP-1") or empty, and the mode "1280x800" or empty.
    QTest::addColumn<QStringList>("xScreens");
    // Rows as "X output or connector|name|built in".
    QTest::addColumn<QStringList>("rows");
    // Under X11 each output's EDID matches one connector, giving rows shown as "output=connector".
    QTest::newRow("X11 laptop: outputs found by EDID")
        << "laptop" << QStringList{"eDP1|card0-eDP-1", "HDMI1|card0-HDMI-A-1"}
        << QStringList{"eDP1=card0-eDP-1|BOE 0x0A1B|builtin", "HDMI1=card0-HDMI-A-1|LG HDR 4K|"};
    // An XWayland output with no mode can't be joined: it keeps a row named after itself, not
    // built in, and every connector follows as a row of its own.
    QTest::newRow("Weston: an XWayland output of unknown mode, the connectors after it")
        << "laptop" << QStringList{"XWAYLAND0|"}
        << QStringList{"XWAYLAND0|XWAYLAND0|", "card0-eDP-1|BOE 0x0A1B|builtin", "card0-HDMI-A-1|LG HDR 4K|"};
    // Only the panel offers 1280x800, so the output joins it; 800x1280 joins too, width and height
    // swapped.
    QTest::newRow("Weston: the one connector offering the output's mode")
        << "laptop" << QStringList{"XWAYLAND0||1280x800"}
        << QStringList{"XWAYLAND0=card0-eDP-1|BOE 0x0A1B|builtin", "card0-HDMI-A-1|LG HDR 4K|"};
    QTest::newRow("Weston: the output's mode turned on its side")
        << "laptop" << QStringList{"XWAYLAND0||800x1280"}
        << QStringList{"XWAYLAND0=card0-eDP-1|BOE 0x0A1B|builtin", "card0-HDMI-A-1|LG HDR 4K|"};
    // Both connectors offer 1920x1080, so the output joins neither; no connector offers 1366x768.
    QTest::newRow("Weston: a mode two connectors offer joins neither")
        << "laptop" << QStringList{"XWAYLAND0||1920x1080"}
        << QStringList{"XWAYLAND0|XWAYLAND0|", "card0-eDP-1|BOE 0x0A1B|builtin", "card0-HDMI-A-1|LG HDR 4K|"};
    QTest::newRow("Weston: a mode no connector offers joins none")
        << "laptop" << QStringList{"XWAYLAND0||1366x768"}
        << QStringList{"XWAYLAND0|XWAYLAND0|", "card0-eDP-1|BOE 0x0A1B|builtin", "card0-HDMI-A-1|LG HDR 4K|"};
    // XWAYLAND1's 3840x2160 can only be HDMI-A-1, which leaves eDP-1 as the one remaining
    // candidate for XWAYLAND0's 1920x1080.
    QTest::newRow("Weston: the second output's connector settles the first's")
        << "laptop" << QStringList{"XWAYLAND0||1920x1080", "XWAYLAND1||3840x2160"}
        << QStringList{"XWAYLAND0=card0-eDP-1|BOE 0x0A1B|builtin", "XWAYLAND1=card0-HDMI-A-1|LG HDR 4K|"};
    // A name shaped like a connector's is never matched by mode, though 1280x800 fits the panel
    // alone.
    QTest::newRow("an output that names a connector never joins by its mode")
        << "laptop" << QStringList{"HDMI-9||1280x800"}
        << QStringList{"HDMI-9|HDMI-9|", "card0-eDP-1|BOE 0x0A1B|builtin", "card0-HDMI-A-1|LG HDR 4K|"};
    // Names equal to connector names join by name without any EDID.
    QTest::newRow("XWayland naming outputs after the connectors")
        << "laptop" << QStringList{"HDMI-A-1|", "eDP-1|"}
        << QStringList{"HDMI-A-1=card0-HDMI-A-1|LG HDR 4K|", "eDP-1=card0-eDP-1|BOE 0x0A1B|builtin"};
    // Both cards have a DP-1; the EDID serial, not the output name, ties DP-1 to card1 and
    // DisplayPort-0 to card0.
    QTest::newRow("two cards, one model: the serial decides, not the name")
        << "desktop" << QStringList{"DP-1|card1-DP-1", "DisplayPort-0|card0-DP-1"}
        << QStringList{"DP-1=card1-DP-1|DELL U2720Q|", "DisplayPort-0=card0-DP-1|DELL U2720Q|"};
    // Without EDID the name DP-1 fits both cards' connectors and joins neither.
    QTest::newRow("two cards, no EDID from X: a shared name names neither")
        << "desktop" << QStringList{"DP-1|"}
        << QStringList{"DP-1|DP-1|", "card0-DP-1|DELL U2720Q|", "card1-DP-1|DELL U2720Q|"};
    // HDMI-1's EDID is no laptop connector's, so it keeps its own row even though its name maps to
    // HDMI-A-1.
    QTest::newRow("an output whose monitor is another one keeps its own row")
        << "laptop" << QStringList{"HDMI-1|card1-DP-1"}
        << QStringList{"HDMI-1|HDMI-1|", "card0-eDP-1|BOE 0x0A1B|builtin", "card0-HDMI-A-1|LG HDR 4K|"};
    // DP-1-2 joins by name, DP-1-1 by its EDID.
    QTest::newRow("MST outputs, by EDID and by name")
        << "mst" << QStringList{"DP-1-2|", "DP-1-1|card0-DP-1-1"}
        << QStringList{"DP-1-2=card0-DP-1-2|DP-1-2|", "DP-1-1=card0-DP-1-1|HP E24 G4|"};
}

void TestLinuxDisplays::screensJoinConnectors()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, xScreens);
    QFETCH(QStringList, rows);
    const QString tree = fixtureRoot(fixture);
    QHash<QString, QByteArray> edids;
    for (const DrmConnector &c : DrmConnectors::connected(tree))
        edids.insert(QStringLiteral("card%1-%2").arg(c.card).arg(c.name), c.edid);
    // The laptop has no card1-DP-1, so that key gets edid(9), an EDID no laptop connector carries;
    // the desktop keeps its own.
    edids.insert(QStringLiteral("card1-DP-1"), edids.value(QStringLiteral("card1-DP-1"), edid(9)));

    SimDisplays x;
    QHash<uint32_t, QString> outputs;
    QHash<uint32_t, QByteArray> xEdids;
    QHash<uint32_t, QSize> xModes;
    // X outputs are numbered from 63 in row order.
    uint32_t next = 63;
    for (const QString &screen : xScreens) {
        SimDisplays::Display d;
        d.number = next;
        d.name = screen.section(u'|', 0, 0);
        x.displays.append(d);
        outputs.insert(next, d.name);
        // The EDID column names the connector whose EDID the output reports; an empty or unknown
        // name gives none.
        xEdids.insert(next, edids.value(screen.section(u'|', 1, 1)));
        const QString mode = screen.section(u'|', 2, 2);
        if (!mode.isEmpty())
            xModes.insert(next, QSize(mode.section(u'x', 0, 0).toInt(), mode.section(u'x', 1, 1).toInt()));
        ++next;
    }
    DrmScreens screens(
        tree, x, [&](uint32_t id) { return outputs.value(id); }, [&](uint32_t id) { return xEdids.value(id); },
        [&](uint32_t id) { return xModes.contains(id) ? std::optional(xModes.value(id)) : std::nullopt; },
        [](const DrmConnector &) { return true; });
    QStringList listed;
    QSet<uint32_t> ids;
    for (const ScreenService::Screen &s : screens.screens()) {
        QVERIFY(s.number);
        ids.insert(*s.number);
        const auto connector = screens.connectorOf(*s.number);
        const QString connectorName =
            connector ? QStringLiteral("card%1-%2").arg(connector->card).arg(connector->name) : QString();
        QString what = outputs.value(*s.number);
        if (connector)
            what = what.isEmpty() ? connectorName : what + u'=' + connectorName;
        // A screen with no X output must be a connector's, numbered by
        // DrmScreens::connectorNumber.
        if (!outputs.contains(*s.number))
            QCOMPARE(*s.number, DrmScreens::connectorNumber(*connector));
        listed.append(what + u'|' + s.name + u'|' + (screens.isBuiltin(*s.number) ? QStringLiteral("builtin") : QString()));
    }
    QCOMPARE(listed, rows);
    // Every screen carries a distinct number.
    QCOMPARE(ids.size(), rows.size());
}

void TestLinuxDisplays::unreachableConnectorsAreLeftOut()
{
    // No backlight, no bus to open: a row without X would change nothing.
    SimDisplays x;
    QStringList asked;
    // Only the built-in connector counts as reachable, so HDMI-A-1 is asked about and dropped; no
    // output, EDID or mode lookups are given.
    DrmScreens screens(fixtureRoot(QStringLiteral("laptop")), x, {}, {}, {}, [&](const DrmConnector &c) {
        asked.append(c.name);
        return c.builtin;
    });
    const auto list = screens.screens();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().name, QStringLiteral("BOE 0x0A1B"));
    QCOMPARE(asked, (QStringList{"eDP-1", "HDMI-A-1"}));
    // Nothing of X's to dim for a connector alone.
    QCOMPARE(screens.setTransferByFormula(*list.first().number, 0, 0.5f, 1), -1);
    QCOMPARE(x.restoreCalls, 0);
    // restoreTransfers still goes to X once, with no X screen listed.
    screens.restoreTransfers();
    QCOMPARE(x.restoreCalls, 1);
}

void TestLinuxDisplays::laptopRowsOverTheFixture_data()
{
    // The X output's mode under XWayland: "?" unknown; empty: an X11 session.
    QTest::addColumn<QString>("xwayland");
    // Rows as "name|badge|built in|level".
    QTest::addColumn<QStringList>("rows");
    // The panel on its backlight at 0.5 with badge "System", the HDMI monitor at 0.8 through DDC.
    const QStringList connectors{"BOE 0x0A1B|System|1|0.5", "LG HDR 4K|DDC|0|0.8"};
    QTest::newRow("X11") << "" << connectors;
    // Never dimmed by Tavlo: at its full level.
    QTest::newRow("XWayland, mode unknown") << "?" << QStringList{"XWAYLAND0|Software|0|1"} + connectors;
    // Joined by its mode, the XWayland output merges into the panel's row, so only the connector
    // rows remain.
    QTest::newRow("XWayland, joined by its mode") << "1280x800" << connectors;
}

void TestLinuxDisplays::laptopRowsOverTheFixture()
{
    // The whole stack on the laptop: the panel on its backlight, the HDMI
    // monitor on its bus (here a plain file: every DDC/CI exchange fails).
    QFETCH(QString, xwayland);
    QFETCH(QStringList, rows);
    LaptopStack stack(root(), xwayland);
    DisplayManager &manager = stack.dm();
    QCOMPARE(stack.rows(), rows);

    // The panel's slider writes the backlight; with sync on, the monitor
    // follows the panel and its level goes to the DDC queue.
    const auto panel = std::find_if(manager.displays().cbegin(), manager.displays().cend(),
                                    [](const DisplayBrightness &row) { return row.isBuiltin; });
    // A quarter of the fixture's maximum lands in the backlight file as 4800.
    manager.setBrightness(0.25, panel->id);
    QCOMPARE(get(stack.backlight()), QByteArray("4800"));
    // Sync pulls every row to the panel's 0.25, the monitor's level going through the DDC queue
    // that is waited on next.
    manager.setSyncEnabled(true);
    manager.waitForDDC();
    for (const DisplayBrightness &row : manager.displays())
        QCOMPARE(row.brightness, 0.25);
    // XWayland's software row went to its ramp; the connectors' rows never do.
    QCOMPARE(stack.x.displays.first().transferCalls, int(rows.size()) - 2);
}

void TestLinuxDisplays::oneScreenIsNeverBlackedOut_data()
{
    QTest::addColumn<QString>("xwayland");
    QTest::addColumn<bool>("hdmi"); // the monitor is plugged in and on
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("dark"); // the rows Blackout darkens
    // The panel alone, joined: one row and nothing to darken.
    QTest::newRow("the panel alone, joined") << "1280x800" << false << QStringList{"BOE 0x0A1B|System|1|0.5"}
                                             << QStringList{};
    // With an unknown mode the panel shows as two rows, and neither goes dark.
    QTest::newRow("the panel alone, as two rows")
        << "?" << false << QStringList{"XWAYLAND0|Software|0|1", "BOE 0x0A1B|System|1|0.5"} << QStringList{};
    // With the monitor on, only its row goes dark.
    QTest::newRow("a second screen goes dark")
        << "1280x800" << true << QStringList{"BOE 0x0A1B|System|1|0.5", "LG HDR 4K|DDC|0|0.8"}
        << QStringList{"LG HDR 4K"};
}

void TestLinuxDisplays::oneScreenIsNeverBlackedOut()
{
    // Weston's one output on a laptop whose HDMI monitor is off: the panel
    // holds the whole desktop, Tavlo's panel too.
    QFETCH(QString, xwayland);
    QFETCH(bool, hdmi);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, dark);
    LaptopStack stack(root(), xwayland, hdmi);
    DisplayManager &manager = stack.dm();
    QCOMPARE(stack.rows(), rows);
    const QList<DisplayBrightness> before = manager.displays();
    const QByteArray backlight = get(stack.backlight());

    manager.toggleBlackout();
    manager.waitForDDC();
    QVERIFY(manager.blackout());
    // Rows named in dark read 0; all others keep their level.
    for (qsizetype i = 0; i < before.size(); ++i)
        QCOMPARE(manager.displays()[i].brightness, dark.contains(before[i].name) ? 0.0 : before[i].brightness);
    // The panel's backlight file is unchanged and the X ramp is never set.
    QCOMPARE(get(stack.backlight()), backlight);
    QCOMPARE(stack.x.displays.first().transferCalls, 0);
    // And back: nothing was dark, nothing is set.
    manager.toggleBlackout();
    manager.waitForDDC();
    // Toggling back restores every row exactly as before.
    QCOMPARE(manager.displays(), before);
    QCOMPARE(stack.x.displays.first().transferCalls, 0);
}

void TestLinuxDisplays::activeDisplaysCountConnectors()
{
    // Counts connected connectors in each tree: the laptop's panel and HDMI monitor, the hub's two
    // outputs, and none in an empty root.
    QtActiveDisplays laptop(fixtureRoot(QStringLiteral("laptop")));
    QCOMPARE(laptop.activeDisplayCount(), 2);
    QtActiveDisplays mst(fixtureRoot(QStringLiteral("mst")));
    QCOMPARE(mst.activeDisplayCount(), 2);
    QtActiveDisplays none(root());
    QCOMPARE(none.activeDisplayCount(), 0);
}

void TestLinuxDisplays::gammaReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("valid");
    const GammaRamp r256 = ramp(256, 65535);
    // A reply parses only when the expected size, the size field and the lists it holds all agree.
    QTest::newRow("as asked") << gammaReply(r256, 256) << 256 << true;
    // 3 entries make 18 list bytes, padded to 20, and still parse.
    QTest::newRow("odd size, padded") << gammaReply(ramp(3, 65535), 3) << 3 << true;
    // A reply of 16 entries against 256 expected, or the reverse, is refused.
    QTest::newRow("the CRTC shrank meanwhile") << gammaReply(ramp(16, 65535), 16) << 256 << false;
    QTest::newRow("the CRTC grew meanwhile") << gammaReply(r256, 256) << 16 << false;
    // A size field of 1024 over 16 entries claims more than the reply holds.
    QTest::newRow("size field beyond the reply") << gammaReply(ramp(16, 65535), 1024) << 1024 << false;
    // Two bytes dropped from the end, a header alone, and fewer than 32 bytes are all refused.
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
    // Two entries with ramps of 256 and 1024 entries come back unchanged.
    QCOMPARE(GammaJournal::decode(GammaJournal::encode(entries)), std::optional(entries));
    // An empty list decodes back to an empty list, not to nullopt.
    QCOMPARE(GammaJournal::decode(GammaJournal::encode({})), std::optional(QList<GammaJournal::Entry>{}));
}

void TestLinuxDisplays::journalJunk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // One entry with four-entry ramps is the good encoding every row below is spoiled from.
    const QByteArray good = GammaJournal::encode({{63, ramp(4, 65535), ramp(4, 100)}});
    // The magic line's length, the offset where the binary fields start.
    const qsizetype header = QByteArray("tavlo gamma 1\n").size();
    // Overwrites the four bytes right after the magic line, which these rows treat as the entry
    // count.
    auto withCount = [&](quint32 count) {
        QByteArray b = good;
        std::memcpy(b.data() + header, &count, 4);
        return b;
    };
    // Overwrites the four bytes 8 past the magic line, which these rows treat as the first ramp's
    // size.
    auto withSize = [&](quint32 size) {
        QByteArray b = good;
        std::memcpy(b.data() + header + 8, &size, 4);
        return b;
    };
    // Every row must decode to nullopt: no magic, truncation, trailing bytes, a size of 0, or a
    // count or size the bytes can't hold.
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
    // The runtime folder is owner-only, mode 0700, as pathFor requires.
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // Only a private folder of this user, by an absolute path.
    const QString path = GammaJournal::pathFor(runtime, QStringLiteral(":0.0"));
    // ':' and '.' become '_', so ":0.0" gives "_0_0".
    QCOMPARE(path, runtime + QStringLiteral("/tavlo-gamma-_0_0"));
    // A relative folder, an empty display and a missing folder all give no path.
    QCOMPARE(GammaJournal::pathFor(QStringLiteral("run"), QStringLiteral(":0")), QString());
    QCOMPARE(GammaJournal::pathFor(runtime, QString()), QString());
    QCOMPARE(GammaJournal::pathFor(runtime + QStringLiteral("/missing"), QStringLiteral(":0")), QString());
    // '.' and '/' become '_' too, so "../../x" stays inside the folder as "______x".
    QCOMPARE(GammaJournal::pathFor(runtime, QStringLiteral("../../x")), runtime + QStringLiteral("/tavlo-gamma-______x"));
    link(runtime, root() + QStringLiteral("/runlink"));
    // A symbolic link to the private folder is refused.
    QCOMPARE(GammaJournal::pathFor(root() + QStringLiteral("/runlink"), QStringLiteral(":0")), QString());
    const QString open = root() + QStringLiteral("/open");
    QVERIFY(QDir().mkpath(open));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    // A folder others may read and enter, mode 0755, is refused.
    QCOMPARE(GammaJournal::pathFor(open, QStringLiteral(":0")), QString());

    // Written whole, for this user's eyes only, nothing left beside it.
    const QList<GammaJournal::Entry> entries{{63, ramp(256, 65535), ramp(256, 16384)}};
    // With umask 0 the file's mode comes from save alone and must still be 0600; umask can't fail,
    // so the check only sets the mask.
    QVERIFY(::umask(0) >= 0);
    QVERIFY(GammaJournal::save(path, entries));
    ::umask(022);
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // Only the journal is left in the folder, hidden files included.
    QCOMPARE(QDir(runtime).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tavlo-gamma-_0_0")});
    QCOMPARE(GammaJournal::load(path), std::optional(entries));

    // Junk, a link, a FIFO (no waiting), another user's file: no journal.
    put(path, "junk");
    QCOMPARE(GammaJournal::load(path), std::nullopt);
    const QString elsewhere = root() + QStringLiteral("/elsewhere");
    QVERIFY(GammaJournal::save(elsewhere, entries));
    QFile::remove(path);
    link(elsewhere, path);
    // load refuses a symbolic link even though its target holds a valid journal.
    QCOMPARE(GammaJournal::load(path), std::nullopt);
    QFile::remove(path);
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // A FIFO must be refused at once rather than waited on.
    QCOMPARE(GammaJournal::load(path), std::nullopt);
    QFile::remove(path);
    QVERIFY(GammaJournal::save(path, entries));
    // Changing the owner only works as root; for other users the check passes without a change,
    // and the load check below runs only as root.
    QVERIFY(::chown(QFile::encodeName(path).constData(), ::getuid() + 1, ::getgid()) == 0 || ::getuid() != 0);
    if (::getuid() == 0)
        QCOMPARE(GammaJournal::load(path), std::nullopt);
    // A path with no file gives no journal.
    QCOMPARE(GammaJournal::load(root() + QStringLiteral("/none")), std::nullopt);
}

QTEST_GUILESS_MAIN(TestLinuxDisplays)
#include "tst_linuxdisplays.moc"
