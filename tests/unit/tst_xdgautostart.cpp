/*
 * Exercises XdgAutostart, which writes, reads and removes a desktop entry under a given config
 * folder so that a desktop starts the given binary at login, and reports its state as a
 * LoginItemService value. init gives every test function a fresh temporary folder, so no entry
 * carries over. registerApp and unregisterApp return no value on success and an error text
 * otherwise. The constructor's third argument lists folders whose programs count as NotFound.
 */
#include "platform/linux/xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Creates the parent folders first. A failed open is recorded as a test failure and returns from
// this helper only, so the calling test goes on.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A missing or unreadable file reads as an empty array, so a comparison against expected content
// fails instead of crashing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestXdgAutostart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void registerAndUnregister();
    void execLineFollowsTheDesktopEntryRules_data();
    void execLineFollowsTheDesktopEntryRules();
    void desktopLauncherStartsTheRegisteredProgram_data();
    void desktopLauncherStartsTheRegisteredProgram();
    void entriesThatAreNoRegularFileAreUnreadable_data();
    void entriesThatAreNoRegularFileAreUnreadable();
    void pathsTheDesktopCantStartAreRefused_data();
    void pathsTheDesktopCantStartAreRefused();
    void linkToARegularEntryIsRead();
    void linkedEntryIsReplacedNotItsTarget();
    void entryStates_data();
    void entryStates();
    void handWrittenEntriesAreLeftAlone();
    void temporaryAndBuildFoldersAreNotFound();
    void unwritableFolderFailsWithReason();

private:
    // Held by pointer so that init can swap in a new folder for each test; the previous one is
    // removed when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;
    QString m_binary;
};

void TestXdgAutostart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config = m_dir->filePath(QStringLiteral("config"));
    // This binary is never created on disk; the tests show that registering and reading the state
    // depend only on its path.
    m_binary = QStringLiteral("/opt/tavlo/bin/tavlo");
}

void TestXdgAutostart::registerAndUnregister()
{
    XdgAutostart autostart(m_config, m_binary, {});
    // The state is compared as an int because status returns one.
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
    QCOMPARE(autostart.registerApp(), std::nullopt);
    QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
    const QByteArray entry = readFile(autostart.entryPath());
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    // The Exec value is the path in double quotes, even when it holds no space.
    QVERIFY(entry.contains("Exec=\"/opt/tavlo/bin/tavlo\"\n"));
    QCOMPARE(autostart.unregisterApp(), std::nullopt);
    QVERIFY(!QFile::exists(autostart.entryPath()));
    // Removing the entry returns the state to NotRegistered.
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
    // Unregistering with nothing registered is no failure.
    QCOMPARE(autostart.unregisterApp(), std::nullopt);
}

// The data rows carry the expected Exec values.
void TestXdgAutostart::execLineFollowsTheDesktopEntryRules_data()
{
    // The expected lines are written out by hand from the desktop-entry
    // rules: inside double quotes ", `, $ and \ take a backslash, and every
    // backslash is then doubled as a string escape.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/tavlo" << R"("/usr/bin/tavlo")";
    QTest::newRow("space") << "/home/a b/tavlo" << R"("/home/a b/tavlo")";
    QTest::newRow("quote, dollar, backtick") << "/home/x\"$HOME`id`/tavlo" << R"("/home/x\\"\\$HOME\\`id\\`/tavlo")";
    // Traced: one backslash gets a backslash inside the quotes, giving two, and each of those is
    // doubled as a string escape, giving the four in the expected line.
    QTest::newRow("backslash") << "/home/back\\slash/tavlo" << R"("/home/back\\\\slash/tavlo")";
    QTest::newRow("unicode") << "/home/jürgen/tavlo" << R"("/home/jürgen/tavlo")";
}

void TestXdgAutostart::execLineFollowsTheDesktopEntryRules()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    XdgAutostart autostart(m_config, path, {});
    QCOMPARE(autostart.registerApp(), std::nullopt);
    // The entry is split into lines so that the Exec line must match whole, not as a fragment of a
    // longer line.
    QVERIFY(QString::fromUtf8(readFile(autostart.entryPath())).split(u'\n').contains(QStringLiteral("Exec=") + exec));
    // Our own reader finds the program in what we wrote.
    QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
}

void TestXdgAutostart::desktopLauncherStartsTheRegisteredProgram_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("space") << "a b";
    QTest::newRow("quote, dollar, backtick") << "x\"$HOME`id`";
    QTest::newRow("backslash") << "back\\slash";
    QTest::newRow("unicode") << "jürgen";
}

// What a desktop does at login: GLib's launcher reads the entry and starts
// its Exec line. The program it starts must be ours, at its real path.
void TestXdgAutostart::desktopLauncherStartsTheRegisteredProgram()
{
    QFETCH(QString, folder);
    // Without gio on the PATH the test cannot launch the entry and is skipped.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio (libglib2.0-bin) is not installed");
    const QString binary = m_dir->filePath(folder + QStringLiteral("/tavlo"));
    // The script writes $0, the path it was started by, into the file named in TAVLO_LAUNCHED, so
    // the test can see exactly which program the launcher ran.
    writeFile(binary, "#!/bin/sh\nprintf '%s' \"$0\" > \"$TAVLO_LAUNCHED\"\n");
    // Owner-only permissions are enough for the launcher, which runs as the same user.
    QVERIFY(QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    XdgAutostart autostart(m_config, binary, {});
    QCOMPARE(autostart.registerApp(), std::nullopt);

    const QString launched = m_dir->filePath(QStringLiteral("launched"));
    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVLO_LAUNCHED"), launched);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    launcher.setProcessEnvironment(env);
    launcher.start(gio, {QStringLiteral("launch"), autostart.entryPath()});
    // The launcher must exit, with code 0, within 30 seconds.
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitCode(), 0);
    // The launcher does not wait for the program it started.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(launched).size() > 0, 30000);
    // A byte-for-byte match shows the quoting of spaces, quotes, dollars, backticks, backslashes
    // and non-ASCII letters survives GLib's parsing.
    QCOMPARE(QString::fromUtf8(readFile(launched)), binary);
}

void TestXdgAutostart::entriesThatAreNoRegularFileAreUnreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("folder") << "folder";
    QTest::newRow("over 64 KiB") << "large";
}

// A FIFO would hold the start forever and /dev/zero would fill the memory:
// neither is read, and registering replaces them with a real entry.
void TestXdgAutostart::entriesThatAreNoRegularFileAreUnreadable()
{
    QFETCH(QString, kind);
    XdgAutostart autostart(m_config, m_binary, {});
    const QString path = autostart.entryPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // Each kind is put where the entry belongs; the large one holds a valid Exec line followed by
    // 64 KiB of padding.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        writeFile(path, "[Desktop Entry]\nExec=/opt/tavlo/bin/tavlo\n" + QByteArray(64 * 1024, '#'));

    // Every kind reads as NotRegistered, the oversized file included, although it names this
    // program.
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
    // Not ours to remove.
    QCOMPARE(autostart.unregisterApp(), std::nullopt);
    // The second check accepts the link itself in case exists follows it to its target.
    QVERIFY(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    // Registering replaces them; never through the link to /dev/zero
    // (linkedEntryIsReplacedNotItsTarget shows why).
    if (kind == QLatin1String("fifo") || kind == QLatin1String("large")) {
        // Only the FIFO and the oversized file are replaced; the folder and the link are not
        // registered over here.
        QCOMPARE(autostart.registerApp(), std::nullopt);
        QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
    }
}

void TestXdgAutostart::pathsTheDesktopCantStartAreRefused_data()
{
    QTest::addColumn<QString>("path");
    // A path containing a newline would split the Exec line.
    QTest::newRow("newline") << "/opt/a\nb/tavlo";
    // Valid as %%, yet GLib's launcher looks for ".../100%%U/tavlo" and skips the entry.
    QTest::newRow("percent") << "/opt/100%U/tavlo";
}

// A refused path yields an error, and no entry is left behind.
void TestXdgAutostart::pathsTheDesktopCantStartAreRefused()
{
    QFETCH(QString, path);
    XdgAutostart autostart(m_config, path, {});
    const auto error = autostart.registerApp();
    QVERIFY(error.has_value());
    QVERIFY(!QFile::exists(autostart.entryPath()));
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
}

// A symbolic link to a regular entry is followed for reading, and the entry it reaches counts as
// ours.
void TestXdgAutostart::linkToARegularEntryIsRead()
{
    XdgAutostart autostart(m_config, m_binary, {});
    const QString real = m_dir->filePath(QStringLiteral("dotfiles/tavlo.desktop"));
    writeFile(real, "[Desktop Entry]\nExec=/opt/tavlo/bin/tavlo\n");
    QVERIFY(QDir().mkpath(QFileInfo(autostart.entryPath()).path()));
    QVERIFY(QFile::link(real, autostart.entryPath()));
    QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
}

// Writing through the link would overwrite whatever it names, /dev/zero
// included when Tavlo runs as root.
void TestXdgAutostart::linkedEntryIsReplacedNotItsTarget()
{
    // Registering must replace the link with a regular file and leave the file it pointed to
    // unchanged.
    XdgAutostart autostart(m_config, m_binary, {});
    const QString target = m_dir->filePath(QStringLiteral("someone-elses-file"));
    writeFile(target, "keep me\n");
    QVERIFY(QDir().mkpath(QFileInfo(autostart.entryPath()).path()));
    QVERIFY(QFile::link(target, autostart.entryPath()));
    QCOMPARE(autostart.registerApp(), std::nullopt);
    QCOMPARE(readFile(target), QByteArray("keep me\n"));
    QVERIFY(!QFileInfo(autostart.entryPath()).isSymLink());
    QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
}

void TestXdgAutostart::entryStates_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("status");
    // The %U field code after the path still lets the entry match this program.
    const QByteArray head = "[Desktop Entry]\nType=Application\nExec=/opt/tavlo/bin/tavlo %U\n";
    QTest::newRow("hand written for us") << head << int(LoginItemService::Enabled);
    QTest::newRow("turned off by the desktop")
        << head + "X-GNOME-Autostart-enabled=false\n" << int(LoginItemService::RequiresApproval);
    QTest::newRow("hidden") << head + "Hidden=true\n" << int(LoginItemService::NotRegistered);
    QTest::newRow("another program")
        << QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n") << int(LoginItemService::NotRegistered);
    // An Exec key in any group other than [Desktop Entry] is ignored.
    QTest::newRow("key outside the group")
        << QByteArray("[Other]\nExec=/opt/tavlo/bin/tavlo\n") << int(LoginItemService::NotRegistered);
    QTest::newRow("unterminated quote")
        << QByteArray("[Desktop Entry]\nExec=\"/opt/tavlo/bin/tavlo\n") << int(LoginItemService::NotRegistered);
    // The explicit length of 14 keeps the bytes after the leading NUL.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe=\n[[[\n=Exec\n", 14) << int(LoginItemService::NotRegistered);
    QTest::newRow("empty") << QByteArray() << int(LoginItemService::NotRegistered);
}

void TestXdgAutostart::entryStates()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, status);
    XdgAutostart autostart(m_config, m_binary, {});
    writeFile(autostart.entryPath(), entry);
    QCOMPARE(autostart.status(), status);
    // Registering again always ends enabled.
    QCOMPARE(autostart.registerApp(), std::nullopt);
    QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
}

// Unregistering removes only an entry that names this program; another program's entry stays byte
// for byte.
void TestXdgAutostart::handWrittenEntriesAreLeftAlone()
{
    XdgAutostart autostart(m_config, m_binary, {});
    const QByteArray other = "[Desktop Entry]\nExec=/usr/bin/something-else\n";
    writeFile(autostart.entryPath(), other);
    QCOMPARE(autostart.unregisterApp(), std::nullopt);
    QCOMPARE(readFile(autostart.entryPath()), other);
}

// The excluded folder must match at a folder boundary, so /tmpfoo is not taken for /tmp.
void TestXdgAutostart::temporaryAndBuildFoldersAreNotFound()
{
    XdgAutostart inTemp(m_config, QStringLiteral("/tmp/x/tavlo"), {QStringLiteral("/tmp")});
    QCOMPARE(inTemp.status(), int(LoginItemService::NotFound));
    const auto error = inTemp.registerApp();
    QVERIFY(error.has_value());
    QVERIFY(!QFile::exists(inTemp.entryPath()));

    // Not fooled by a folder that merely starts with the same letters.
    XdgAutostart beside(m_config, QStringLiteral("/tmpfoo/tavlo"), {QStringLiteral("/tmp")});
    QCOMPARE(beside.status(), int(LoginItemService::NotRegistered));

    const QString build = m_dir->filePath(QStringLiteral("build"));
    // A CMakeCache.txt in a parent folder of the binary marks a build folder, so build/src/tavlo
    // is NotFound.
    writeFile(build + QStringLiteral("/CMakeCache.txt"), "x");
    XdgAutostart inBuild(m_config, build + QStringLiteral("/src/tavlo"), {});
    QCOMPARE(inBuild.status(), int(LoginItemService::NotFound));

    // A relative path is NotFound as well.
    XdgAutostart relative(m_config, QStringLiteral("tavlo"), {});
    QCOMPARE(relative.status(), int(LoginItemService::NotFound));
}

void TestXdgAutostart::unwritableFolderFailsWithReason()
{
    // A file where the autostart folder should be: no permission bits
    // needed, so this holds when the tests run as root too.
    writeFile(m_config + QStringLiteral("/autostart"), "not a folder");
    XdgAutostart autostart(m_config, m_binary, {});
    // The state stays NotRegistered both before and after the failed write.
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
    const auto error = autostart.registerApp();
    QVERIFY(error.has_value());
    // The error text names the autostart folder so that the user can see where writing failed.
    QVERIFY2(error->contains(QLatin1String("autostart")), qPrintable(*error));
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
}

QTEST_GUILESS_MAIN(TestXdgAutostart)
#include "tst_xdgautostart.moc"
