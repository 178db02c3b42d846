/*
 * Checks three Linux desktop helpers: LinuxWorkspace::settingsCommand turning a desktop name and a
 * settings anchor into a command line, LinuxWorkspace::open refusing addresses it can't handle,
 * and LinuxPermissions deciding camera and accessibility access from device files under a root
 * folder. The permission test builds that root in a temporary folder, so its answers come only
 * from the files it creates there.
 */
#include "platform/linux/linuxpermissions.h"
#include "platform/linux/linuxworkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLinuxDesktop : public QObject
{
    Q_OBJECT
private slots:
    void settingsCommands_data();
    void settingsCommands();
    void invalidAddressesOpenNothing();
    void cameraNeedsAnOpenableVideoDevice();
};

void TestLinuxDesktop::settingsCommands_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QStringList>("command");
    // Rows pair a desktop string as a session reports it, colon-separated lists included as in
    // "ubuntu:GNOME", with an anchor; an empty list means no command, as for KDE's camera, an
    // empty desktop or an anchor that is no known name.
    QTest::newRow("gnome camera") << "GNOME" << "Privacy_Camera" << QStringList{"gnome-control-center", "camera"};
    QTest::newRow("ubuntu accessibility")
        << "ubuntu:GNOME" << "Privacy_Accessibility" << QStringList{"gnome-control-center", "universal-access"};
    QTest::newRow("kde accessibility") << "KDE" << "Privacy_Accessibility" << QStringList{"systemsettings", "kcm_access"};
    QTest::newRow("kde camera") << "KDE" << "Privacy_Camera" << QStringList();
    QTest::newRow("xfce accessibility") << "XFCE" << "Privacy_Accessibility"
                                        << QStringList{"xfce4-accessibility-settings"};
    QTest::newRow("unknown desktop") << "" << "Privacy_Camera" << QStringList();
    QTest::newRow("unknown anchor") << "GNOME" << "; rm -rf ~" << QStringList();
}

void TestLinuxDesktop::settingsCommands()
{
    QFETCH(QString, desktop);
    QFETCH(QString, anchor);
    QFETCH(QStringList, command);
    // value_or turns a missing command into an empty list, so both outcomes compare in one
    // QCOMPARE.
    QCOMPARE(LinuxWorkspace::settingsCommand(desktop, anchor).value_or(QStringList()), command);
}

void TestLinuxDesktop::invalidAddressesOpenNothing()
{
    LinuxWorkspace workspace(QString{});
    QVERIFY(!workspace.open(QUrl()));
    QVERIFY(!workspace.open(QUrl(QStringLiteral("no scheme"))));
    // Even an address in the settings scheme opens nothing for a workspace built over an empty
    // string.
    QVERIFY(!workspace.open(QUrl(QStringLiteral("settings:Privacy_Camera"))));
}

void TestLinuxDesktop::cameraNeedsAnOpenableVideoDevice()
{
    QTemporaryDir root;
    // The permissions look for devices relative to root.path(), so the new temporary folder has no
    // video device yet.
    LinuxPermissions permissions(root.path());
    QVERIFY(!permissions.cameraAuthorized()); // no /dev at all

    QDir(root.path()).mkpath(QStringLiteral("dev/video0")); // a folder does not open read-write
    QVERIFY(!permissions.cameraAuthorized());

    // A regular file opens read-write, which is enough for cameraAuthorized.
    QFile node(root.filePath(QStringLiteral("dev/video1")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QVERIFY(permissions.cameraAuthorized());

    // Outside X11 nobody grabs the keyboard.
    QVERIFY(!permissions.accessibilityTrusted());
}

QTEST_GUILESS_MAIN(TestLinuxDesktop)
#include "tst_linuxdesktop.moc"
