#include "platform/linux/xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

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
    void execQuotingRoundTrips_data();
    void execQuotingRoundTrips();
    void entryStates_data();
    void entryStates();
    void handWrittenEntriesAreLeftAlone();
    void temporaryAndBuildFoldersAreNotFound();
    void unwritableFolderFailsWithReason();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_config;
    QString m_binary;
};

void TestXdgAutostart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config = m_dir->filePath(QStringLiteral("config"));
    m_binary = QStringLiteral("/opt/tavlo/bin/tavlo");
}

void TestXdgAutostart::registerAndUnregister()
{
    XdgAutostart autostart(m_config, m_binary, {});
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
    QCOMPARE(autostart.registerApp(), std::nullopt);
    QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
    const QByteArray entry = readFile(autostart.entryPath());
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(entry.contains("Exec=\"/opt/tavlo/bin/tavlo\"\n"));
    QCOMPARE(autostart.unregisterApp(), std::nullopt);
    QVERIFY(!QFile::exists(autostart.entryPath()));
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
    // Unregistering with nothing registered is no failure.
    QCOMPARE(autostart.unregisterApp(), std::nullopt);
}

void TestXdgAutostart::execQuotingRoundTrips_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/usr/bin/tavlo";
    QTest::newRow("space") << "/home/a b/tavlo";
    QTest::newRow("quote and dollar") << "/home/x\"$HOME`id`/tavlo";
    QTest::newRow("backslash") << "/home/back\\slash/tavlo";
    QTest::newRow("percent") << "/home/100%U/tavlo";
    QTest::newRow("unicode") << "/home/jürgen/tavlo";
}

void TestXdgAutostart::execQuotingRoundTrips()
{
    QFETCH(QString, path);
    XdgAutostart autostart(m_config, path, {});
    QCOMPARE(XdgAutostart::execProgram(XdgAutostart::quoteExec(path)), path);
    QCOMPARE(autostart.registerApp(), std::nullopt);
    QCOMPARE(autostart.status(), int(LoginItemService::Enabled));
}

void TestXdgAutostart::entryStates_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("status");
    const QByteArray head = "[Desktop Entry]\nType=Application\nExec=/opt/tavlo/bin/tavlo %U\n";
    QTest::newRow("hand written for us") << head << int(LoginItemService::Enabled);
    QTest::newRow("turned off by the desktop")
        << head + "X-GNOME-Autostart-enabled=false\n" << int(LoginItemService::RequiresApproval);
    QTest::newRow("hidden") << head + "Hidden=true\n" << int(LoginItemService::NotRegistered);
    QTest::newRow("another program")
        << QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n") << int(LoginItemService::NotRegistered);
    QTest::newRow("key outside the group")
        << QByteArray("[Other]\nExec=/opt/tavlo/bin/tavlo\n") << int(LoginItemService::NotRegistered);
    QTest::newRow("unterminated quote")
        << QByteArray("[Desktop Entry]\nExec=\"/opt/tavlo/bin/tavlo\n") << int(LoginItemService::NotRegistered);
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

void TestXdgAutostart::handWrittenEntriesAreLeftAlone()
{
    XdgAutostart autostart(m_config, m_binary, {});
    const QByteArray other = "[Desktop Entry]\nExec=/usr/bin/something-else\n";
    writeFile(autostart.entryPath(), other);
    QCOMPARE(autostart.unregisterApp(), std::nullopt);
    QCOMPARE(readFile(autostart.entryPath()), other);
}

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
    writeFile(build + QStringLiteral("/CMakeCache.txt"), "x");
    XdgAutostart inBuild(m_config, build + QStringLiteral("/src/tavlo"), {});
    QCOMPARE(inBuild.status(), int(LoginItemService::NotFound));

    XdgAutostart relative(m_config, QStringLiteral("tavlo"), {});
    QCOMPARE(relative.status(), int(LoginItemService::NotFound));
}

void TestXdgAutostart::unwritableFolderFailsWithReason()
{
    // A file where the autostart folder should be: no permission bits
    // needed, so this holds when the tests run as root too.
    writeFile(m_config + QStringLiteral("/autostart"), "not a folder");
    XdgAutostart autostart(m_config, m_binary, {});
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
    const auto error = autostart.registerApp();
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(QLatin1String("autostart")), qPrintable(*error));
    QCOMPARE(autostart.status(), int(LoginItemService::NotRegistered));
}

QTEST_GUILESS_MAIN(TestXdgAutostart)
#include "tst_xdgautostart.moc"
