/*
 * Tests Linux keyboard locking in pieces, running each piece against a fake /sys and /dev tree
 * built in a temporary directory. The tests cover bit lookup in capability bitmaps, the discovery
 * that picks keyboards from those bitmaps, and the mapping of errno values to failure causes. They
 * then run whole lock attempts through KeyboardLockManager and check the warning text it shows.
 * They also check that no file descriptor is leaked and that the permissions row passes only when
 * every keyboard node opens.
 */
#include "desk/keyboardlockmanager.h"
#include "platform/linux/evdevkeyboards.h"
#include "platform/linux/evdevkeyboardtaps.h"
#include "platform/linux/linuxpermissions.h"
#include "platform/linux/linuxplatform.h"
#include "platform/sim/simmachine.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

// Input devices as the kernel lays them out under /sys/class/input, with
// capability bitmaps copied from real machines (64-bit words).
class TestEvdevKeyboards : public QObject
{
    Q_OBJECT
private slots:
    void capabilityBits_data();
    void capabilityBits();
    void discovery_data();
    void discovery();
    void discoveryOrderAndOddEntries();
    void lockThatCannotGrabShowsLinuxWords_data();
    void lockThatCannotGrabShowsLinuxWords();
    void failureCauses_data();
    void failureCauses();
    void heldKeyboardIsNamedAsTheCause();
    void accessibilityRowIsTheOpenTest();
};

namespace {

// A full keyboard's key and event bitmaps, used wherever a row needs a device that counts as a
// keyboard. Multi-word bitmaps list the highest word first, separated by spaces.
const QByteArray keyboardKeys = "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe";
const QByteArray keyboardEv = "120013";

// Adds <root>/sys/class/input/<event>/device/{name,capabilities/ev,key}
// and, when `node`, a stand-in file for /dev/input/<event>.
void addDevice(const QString &root, const QString &event, const QByteArray &name, const QByteArray &ev,
               const QByteArray &key, bool node = true)
{
    // The path mirrors the sysfs layout that findEvdevKeyboards reads under the given root, so one
    // temporary directory can hold both the sys and dev halves.
    const QString device = root + QStringLiteral("/sys/class/input/") + event + QStringLiteral("/device");
    QVERIFY(QDir().mkpath(device + QStringLiteral("/capabilities")));
    // A failed QVERIFY inside this lambda or inside addDevice marks the test failed but returns
    // only from the helper, so the caller keeps running.
    auto write = [](const QString &path, const QByteArray &text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text + '\n');
    };
    write(device + QStringLiteral("/name"), name);
    // A null QByteArray means the file is left out entirely, which the no capability files row
    // relies on. An empty but non-null array would still write a file holding a lone newline.
    if (!ev.isNull())
        write(device + QStringLiteral("/capabilities/ev"), ev);
    if (!key.isNull())
        write(device + QStringLiteral("/capabilities/key"), key);
    // Passing false leaves a sysfs entry with no /dev/input node, which is how the tests model a
    // device that cannot be opened.
    if (node) {
        QVERIFY(QDir().mkpath(root + QStringLiteral("/dev/input")));
        write(root + QStringLiteral("/dev/input/") + event, QByteArray());
    }
}

// Counts this process's open file descriptors so a test can compare the count before and after and
// catch descriptors that were never closed.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

} // namespace

void TestEvdevKeyboards::capabilityBits_data()
{
    QTest::addColumn<QByteArray>("bitmap");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("set");
    // In 120013 the lowest hex digits 13 have bits 0, 1 and 4 set, so bit 1 is set and bit 2 is
    // clear.
    QTest::newRow("lowest word, bit 1") << QByteArray("120013") << 1 << true;
    QTest::newRow("lowest word, bit 2") << QByteArray("120013") << 2 << false;
    QTest::newRow("lowest word, bit 20") << QByteArray("120013") << 20 << true;
    // Words are read right to left, so 10 is the second word and its bit 4 is overall bit 64 + 4 =
    // 68.
    QTest::newRow("second word from the right") << QByteArray("10 0") << 68 << true;
    // A single word covers bits 0 to 63, so asking for bit 64 finds no word and yields false
    // rather than reading past the end.
    QTest::newRow("word past the end") << QByteArray("ffff") << 64 << false;
    QTest::newRow("key 0 reserved") << QByteArray("fffffffffffffffe") << 0 << false;
    QTest::newRow("key 63") << QByteArray("fffffffffffffffe") << 63 << true;
    // Empty, non-hex and negative-bit inputs must all come back false instead of failing.
    QTest::newRow("empty") << QByteArray() << 1 << false;
    QTest::newRow("junk") << QByteArray("zz") << 1 << false;
    QTest::newRow("negative bit") << QByteArray("ff") << -1 << false;
}

void TestEvdevKeyboards::capabilityBits()
{
    QFETCH(QByteArray, bitmap);
    QFETCH(int, bit);
    QFETCH(bool, set);
    QCOMPARE(capabilityBit(bitmap, bit), set);
}

void TestEvdevKeyboards::discovery_data()
{
    QTest::addColumn<QByteArray>("ev");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("laptop keyboard") << keyboardEv << keyboardKeys << true;
    QTest::newRow("usb keyboard, no repeat bit") << QByteArray("13") << keyboardKeys << true;
    QTest::newRow("power button") << QByteArray("3") << QByteArray("10000000000000 0") << false;
    QTest::newRow("video bus") << QByteArray("3") << QByteArray("3e000b00000000 0 0 0") << false;
    QTest::newRow("consumer keys only") << QByteArray("1f") << QByteArray("1 0 0 0 0 0 c000000000000") << false;
    QTest::newRow("mouse") << QByteArray("17") << QByteArray("1f0000 0 0 0 0") << false;
    // Grabbing it would take the pointer away too.
    QTest::newRow("keyboard with trackpad") << QByteArray("1f") << keyboardKeys << false;
    QTest::newRow("touchpad") << QByteArray("b") << QByteArray("e520 10000 0 0 0 0") << false;
    QTest::newRow("one letter missing") << keyboardEv << QByteArray("fffffffffffffffa") << false;
    QTest::newRow("keys without key events") << QByteArray("100000") << keyboardKeys << false;
    QTest::newRow("no capability files") << QByteArray() << QByteArray() << false;
    // Invalid bytes in the key file must be rejected without a crash.
    QTest::newRow("junk") << QByteArray("nonsense") << QByteArray("\xff\xfe") << false;
}

void TestEvdevKeyboards::discovery()
{
    QFETCH(QByteArray, ev);
    QFETCH(QByteArray, key);
    QFETCH(bool, keyboard);
    QTemporaryDir root;
    // Every row uses event3 with a node, so only the ev and key bitmaps decide whether the device
    // is found.
    addDevice(root.path(), QStringLiteral("event3"), "Some device", ev, key);
    const QList<EvdevKeyboard> found = findEvdevKeyboards(root.path());
    QCOMPARE(found.size(), keyboard ? 1 : 0);
    if (keyboard) {
        // The node is reported as a path under the given root, not as an absolute /dev path.
        QCOMPARE(found[0].node, root.filePath(QStringLiteral("dev/input/event3")));
        QCOMPARE(found[0].name, QStringLiteral("Some device"));
    }
}

void TestEvdevKeyboards::discoveryOrderAndOddEntries()
{
    QTemporaryDir root;
    const QString r = root.path();
    // event10 is added before event2, yet event2 must come first, so the order follows the event
    // number. Plain string order would put event10 first.
    addDevice(r, QStringLiteral("event10"), "USB keyboard", keyboardEv, keyboardKeys);
    addDevice(r, QStringLiteral("event2"), "AT Translated Set 2 keyboard", keyboardEv, keyboardKeys);
    addDevice(r, QStringLiteral("event1"), "Power Button", "3", "10000000000000 0");
    // The same device's other interfaces and names that merely look alike.
    addDevice(r, QStringLiteral("input7"), "AT Translated Set 2 keyboard", keyboardEv, keyboardKeys, false);
    addDevice(r, QStringLiteral("eventx"), "odd", keyboardEv, keyboardKeys, false);
    addDevice(r, QStringLiteral("mouse0"), "mouse", "17", "1f0000 0 0 0 0", false);
    // A plain file where a directory is expected must be passed over without error.
    QVERIFY(QFile(r + QStringLiteral("/sys/class/input/event9")).open(QIODevice::WriteOnly)); // a file, not a device

    const QList<EvdevKeyboard> found = findEvdevKeyboards(r);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].name, QStringLiteral("AT Translated Set 2 keyboard"));
    QCOMPARE(found[1].name, QStringLiteral("USB keyboard"));
    // A root that does not exist gives an empty list rather than a failure.
    QCOMPARE(findEvdevKeyboards(r + QStringLiteral("/missing")).size(), 0);
}

void TestEvdevKeyboards::lockThatCannotGrabShowsLinuxWords_data()
{
    QTest::addColumn<int>("keyboards");
    QTest::addColumn<bool>("nodes");
    QTest::addColumn<KeyboardTap::Failure>("cause");
    QTest::newRow("no keyboard at all") << 0 << false << KeyboardTap::Failure::NoKeyboard;
    QTest::newRow("keyboard without a device node") << 1 << false << KeyboardTap::Failure::NoKeyboard;
    // A plain file opens, but the kernel refuses EVIOCGRAB on it.
    QTest::newRow("node that can't be grabbed") << 2 << true << KeyboardTap::Failure::Unknown;
}

void TestEvdevKeyboards::lockThatCannotGrabShowsLinuxWords()
{
    QFETCH(int, keyboards);
    QFETCH(bool, nodes);
    QFETCH(KeyboardTap::Failure, cause);
    QTemporaryDir root;
    for (int i = 0; i < keyboards; ++i)
        addDevice(root.path(), QStringLiteral("event%1").arg(i), "kbd", keyboardEv, keyboardKeys, nodes);

    SimMachine machine;
    const PlatformTexts texts = PlatformTexts::forLinux(true);
    EvdevKeyboardTaps taps(root.path());
    // Taken after taps is built, so only descriptors opened by the lock attempt and the tap are
    // counted.
    const int descriptors = openDescriptors();
    {
        KeyboardLockManager manager(taps, machine.alerts(), machine.clock(), texts, machine.sessionEvents());
        manager.lock();
        QVERIFY(!manager.isLocked());
        QVERIFY(!taps.holdsKeyboard());
        QCOMPARE(machine.warnings.shown.size(), 1);
        QCOMPARE(machine.warnings.shown[0].messageText, QStringLiteral("Couldn't lock the keyboard."));
        // NoKeyboard rows must show the no-keyboard text, and the other rows must show the general
        // failure text.
        QCOMPARE(machine.warnings.shown[0].informativeText,
                 cause == KeyboardTap::Failure::NoKeyboard ? texts.keyboardTapNoKeyboard : texts.keyboardTapFailure);
        // A failed lock must not leave any timer running.
        QCOMPARE(machine.manualClock.activeTimers(), 0);
    }
    {
        // A tap created directly must report the same cause the manager acted on. enable returns
        // false when the grab fails.
        const std::unique_ptr<KeyboardTap> tap = taps.createTap();
        QVERIFY(!tap->enable(true));
        QCOMPARE(tap->failure(), cause);
    }
    QCOMPARE(openDescriptors(), descriptors); // every device opened was closed again

    // The Linux failure text points to /dev/input and the input group and must not carry words
    // meant for another platform.
    const QString why = texts.keyboardTapFailure;
    QVERIFY(why.contains(QLatin1String("/dev/input")) && why.contains(QLatin1String("input group")));
    QVERIFY(!why.contains(QLatin1String("Accessibility")) && !why.contains(QLatin1String("System Settings")));
}

void TestEvdevKeyboards::failureCauses_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<KeyboardTap::Failure>("cause");
    // EVIOCGRAB of a device another reader has grabbed.
    QTest::newRow("grabbed by another program") << EBUSY << KeyboardTap::Failure::HeldElsewhere;
    QTest::newRow("no read access") << EACCES << KeyboardTap::Failure::NoAccess;
    QTest::newRow("not permitted") << EPERM << KeyboardTap::Failure::NoAccess;
    QTest::newRow("no node") << ENOENT << KeyboardTap::Failure::NoKeyboard;
    QTest::newRow("unplugged meanwhile") << ENODEV << KeyboardTap::Failure::NoKeyboard;
    QTest::newRow("not an input device") << ENOTTY << KeyboardTap::Failure::Unknown;
}

void TestEvdevKeyboards::failureCauses()
{
    QFETCH(int, error);
    QFETCH(KeyboardTap::Failure, cause);
    QCOMPARE(evdevFailure(error), cause);
}

void TestEvdevKeyboards::heldKeyboardIsNamedAsTheCause()
{
    // Each cause has words of its own; only the access text speaks of access.
    const PlatformTexts texts = PlatformTexts::forLinux(true);
    const QStringList all{texts.keyboardTapFailure, texts.keyboardTapNoKeyboard, texts.keyboardTapHeldElsewhere};
    // Putting the texts into a set catches any two causes that share the same wording, because the
    // size would then drop below 3.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 3);
    for (const QString &text : {texts.keyboardTapNoKeyboard, texts.keyboardTapHeldElsewhere})
        QVERIFY2(!text.contains(QLatin1String("access")) && !text.contains(QLatin1String("input group")), qPrintable(text));

    SimMachine machine;
    // The simulated keyboard refuses the grab as held elsewhere, so the manager must show the
    // held-elsewhere text rather than the access text.
    machine.keyboard.heldElsewhere = true;
    KeyboardLockManager manager(machine.keyboardTaps(), machine.alerts(), machine.clock(), texts,
                                machine.sessionEvents());
    manager.lock();
    QVERIFY(!manager.isLocked());
    QCOMPARE(machine.warnings.shown.size(), 1);
    QCOMPARE(machine.warnings.shown[0].informativeText, texts.keyboardTapHeldElsewhere);
}

void TestEvdevKeyboards::accessibilityRowIsTheOpenTest()
{
    QTemporaryDir root;
    EvdevKeyboardTaps taps(root.path());
    // accessibilityTrusted is answered by trying to open the keyboard nodes that taps discovers
    // under root.
    LinuxPermissions permissions(root.path(), nullptr, &taps);
    // With no keyboard at all the answer is false, not trivially true.
    QVERIFY(!permissions.accessibilityTrusted()); // no keyboard

    addDevice(root.path(), QStringLiteral("event0"), "kbd", keyboardEv, keyboardKeys, false);
    QVERIFY(!permissions.accessibilityTrusted()); // a keyboard whose node can't be opened

    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("dev/input"))));
    QFile node(root.filePath(QStringLiteral("dev/input/event0")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    // Once the only keyboard's node exists and opens, the row passes.
    QVERIFY(permissions.accessibilityTrusted());

    // One keyboard out of reach is enough to refuse: it would still type.
    addDevice(root.path(), QStringLiteral("event1"), "kbd 2", keyboardEv, keyboardKeys, false);
    // Adding a second keyboard without a node turns the answer back to false, so every keyboard
    // must open, not just one.
    QVERIFY(!permissions.accessibilityTrusted());
}

// Generates main, which runs every private slot in declaration order, with _data slots feeding
// their rows to the matching test.
QTEST_MAIN(TestEvdevKeyboards)
#include "tst_evdevkeyboards.moc"
