/*
 * Drives LinuxFileDesk::openWith without a session bus and checks where each file or link ends up:
 * offered to a chooser callback, launched, reported as failed, or handed to QDesktopServices.
 * initTestCase writes a recorder script and desktop entries into a temporary folder, and routes
 * the file, web, ftp and mail schemes to a DefaultHandler that keeps every address. Each test
 * builds its own desk from the shared SimAlerts, a folder list and a lambda that keeps the offered
 * names and the choice callback. Calling that callback starts the chosen entry, and the recorder
 * writes the entry's argument to a file named opened.
 */
#include "platform/linux/appchooser.h"
#include "platform/linux/linuxfiledesk.h"
#include "platform/sim/simalerts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Every address handed to the default handler, for the test to check.
class DefaultHandler : public QObject
{
    Q_OBJECT
public:
    // Lives for the whole test case, so each test that checks it clears it before calling
    // openWith.
    QList<QUrl> opened;
public slots:
    // Found by the name passed to QDesktopServices::setUrlHandler in initTestCase, which calls it
    // with every address of a routed scheme.
    void open(const QUrl &url) { opened.append(url); }
};

// QTest runs the private slots in declaration order and feeds each one, row by row, from the _data
// slot of the same name.
class TestLinuxFileDesk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutPortalOffersApplications_data();
    void withoutPortalOffersApplications();
    void chooserOffersWhatGLibStarts_data();
    void chooserOffersWhatGLibStarts();
    void chosenApplicationGetsTheFile();
    void failedStartIsReported_data();
    void failedStartIsReported();
    void onlyWebLinksGoToTheBrowser_data();
    void onlyWebLinksGoToTheBrowser();
    void menuShowsNamesAsPlainText();

private:
    // Returns the full path, or an empty string when the file can't be opened or is written short,
    // so callers can verify the result; permissions are set only when some are given.
    QString write(const QString &name, const QByteArray &text, QFile::Permissions permissions = {});
    // Writes id.desktop under m_apps, with the group header and Type=Application placed before
    // body.
    void addEntry(const QString &id, const QByteArray &body);

    // Holds every file the tests write, including the recorder's output; it is removed with the
    // test object.
    QTemporaryDir m_dir;
    QString m_apps;
    // Path of the recorder script; chooserOffersWhatGLibStarts puts it in place of {run}.
    QString m_recorder;
    // Records each alert in shown; failedStartIsReported clears it and reads it.
    SimAlerts m_alerts;
    DefaultHandler m_handler;
};

QString TestLinuxFileDesk::write(const QString &name, const QByteArray &text, QFile::Permissions permissions)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    if (permissions)
        file.setPermissions(permissions);
    return file.fileName();
}

void TestLinuxFileDesk::addEntry(const QString &id, const QByteArray &body)
{
    QFile file(m_apps + u'/' + id + QStringLiteral(".desktop"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\n" + body);
}

void TestLinuxFileDesk::initTestCase()
{
    // GLib reads the desktop once, at its first question. No session bus:
    // GLib would otherwise try to start one for a launch.
    qputenv("XDG_CURRENT_DESKTOP", "Tavlotest");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavlo-test");
    m_apps = m_dir.filePath(QStringLiteral("applications"));
    QVERIFY(QDir().mkpath(m_apps));
    // A program that writes down what it was given to open.
    const QString recorder = write(QStringLiteral("record.sh"),
                                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                                   "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n",
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The script writes to opened.tmp and then renames it, so a test that waits for opened to
    // exist never reads it half written.
    QVERIFY(!recorder.isEmpty());
    m_recorder = recorder;
    // Three entries run the recorder with %f for one file: one for text/plain whose name holds an
    // ampersand, one for application/x-desktop and one for image/png.
    addEntry(QStringLiteral("texteditor"),
             "Name=Plain & Simple Editor\nMimeType=text/plain;\nExec=" + recorder.toUtf8() + " %f\n");
    addEntry(QStringLiteral("entryeditor"), "Name=Entry Editor\nMimeType=application/x-desktop;\nExec="
                                                + recorder.toUtf8() + " %f\n");
    addEntry(QStringLiteral("viewer"), "Name=Picture Viewer\nMimeType=image/png;\nExec=" + recorder.toUtf8() + " %f\n");
    // Also claims text/plain, but it is Hidden, and no expected list ever contains it.
    addEntry(QStringLiteral("hidden"), "Name=Hidden Editor\nHidden=true\nMimeType=text/plain;\nExec=true %f\n");
    // Every scheme openWith might pass on goes to m_handler, so the tests see what was handed over
    // and no real program opens it.
    for (const char *scheme : {"file", "http", "https", "ftp", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_handler, "open");
}

void TestLinuxFileDesk::cleanupTestCase()
{
    // Removes the routes before m_handler is destroyed along with the test object.
    for (const char *scheme : {"file", "http", "https", "ftp", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestLinuxFileDesk::withoutPortalOffersApplications_data()
{
    // Owner read, write and execute, so the entry and the script could be run directly.
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("offered");
    // Those that name the type come before those of a type it is a kind of.
    QTest::newRow("executable desktop entry")
        << write(QStringLiteral("evil.desktop"), "[Desktop Entry]\nType=Application\nExec=touch marker\n", executable)
        << QStringList{"Entry Editor", "Plain & Simple Editor"};
    // No entry names the script's own type, so only the text/plain editor is offered.
    QTest::newRow("script") << write(QStringLiteral("run.sh"), "#!/bin/sh\ntouch marker\n", executable)
                            << QStringList{"Plain & Simple Editor"};
    QTest::newRow("picture") << write(QStringLiteral("photo.png"), QByteArray::fromHex("89504e470d0a1a0a"))
                             << QStringList{"Picture Viewer"};
    // Nothing opens it: its folder is shown instead.
    QTest::newRow("unknown bytes") << write(QStringLiteral("blob"), QByteArray("\x01\x02\x03\xff\xfe", 5))
                                   << QStringList();
    // A FIFO whose name ends in .txt; the row expects no editor and the folder instead, so the
    // name alone does not choose the applications.
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.txt"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QTest::newRow("pipe named like text") << fifo << QStringList();
}

void TestLinuxFileDesk::withoutPortalOffersApplications()
{
    QFETCH(QString, path);
    QFETCH(QStringList, offered);
    m_handler.opened.clear();
    std::optional<QStringList> names;
    // A QDBusConnection under a name that was never opened is not connected, which is the
    // no-portal case this test names.
    LinuxFileDesk desk(m_alerts, QDBusConnection(QStringLiteral("no bus")), {m_apps},
                       [&names](const QStringList &list, std::function<void(int)>) { names = list; });
    desk.openWith(QUrl::fromLocalFile(path));
    // Lets anything queued on the event loop, such as a handoff to the default handler, run before
    // the checks.
    QCoreApplication::processEvents();
    // An empty expected list means the chooser must not be called and the file's folder, m_dir,
    // goes to the default handler; otherwise the names must match in order and nothing is handed
    // on.
    if (offered.isEmpty()) {
        QVERIFY(!names);
        QCOMPARE(m_handler.opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
    } else {
        QVERIFY(names);
        QCOMPARE(*names, offered);
        QCOMPARE(m_handler.opened, QList<QUrl>());
    }
}

// Turns a UTF-16 literal into the UTF-8 bytes of an entry, so rows can write format characters as
// escapes.
QByteArray utf8(const char16_t *text)
{
    return QStringView(text).toUtf8();
}

void TestLinuxFileDesk::chooserOffersWhatGLibStarts_data()
{
    // A text file's chooser over one entry for text; {run} is an installed
    // program, {file} a file that is no program.
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QStringList>("offered");
    // The command line most rows share; {run} is replaced by m_recorder in the test.
    const QByteArray runs = "Exec={run} %f\n";
    QTest::newRow("startable") << "Name=Notes\n" + runs << QStringList{"Notes"};
    QTest::newRow("name given twice: the last") << "Name=Notes\nName=Other Notes\n" + runs << QStringList{"Other Notes"};
    // Here the last Exec names a program that is not installed, so the entry is dropped even
    // though the first Exec could start.
    QTest::newRow("command given twice: the last")
        << "Name=Notes\n" + runs + "Exec=tavlo-no-such-program %f\n" << QStringList();
    QTest::newRow("program not installed") << QByteArray("Name=Notes\nExec=tavlo-no-such-program %f\n") << QStringList();
    QTest::newRow("no command") << QByteArray("Name=Notes\n") << QStringList();
    QTest::newRow("TryExec not installed") << "Name=Notes\nTryExec=tavlo-no-such-program\n" + runs << QStringList();
    // {file} is notes.txt itself, which exists but has no execute permission.
    QTest::newRow("TryExec not executable") << "Name=Notes\nTryExec={file}\n" + runs << QStringList();
    // A value of 1 counts as true, so the entry stays hidden.
    QTest::newRow("hidden, as GLib reads true") << "Name=Notes\nHidden=1\n" + runs << QStringList();
    QTest::newRow("kept from menus") << "Name=Notes\nNoDisplay=true\n" + runs << QStringList();
    QTest::newRow("only on another desktop") << "Name=Notes\nOnlyShowIn=KDE;\n" + runs << QStringList();
    // The desktop name set in initTestCase is in the list, so the entry is offered.
    QTest::newRow("only on this desktop") << "Name=Notes\nOnlyShowIn=KDE;Tavlotest;\n" + runs << QStringList{"Notes"};
    QTest::newRow("not on this desktop") << "Name=Notes\nNotShowIn=Tavlotest;\n" + runs << QStringList();
    // A line without an equals sign makes the whole entry unreadable, so nothing is offered even
    // with a working command.
    QTest::newRow("a line that is no key") << "Name=Notes\nNotes for all\n" + runs << QStringList();
    // Names read as they are stored, on one line.
    QTest::newRow("right-to-left override") << utf8(u"Name=\u202Eexe.txt\n") + runs << QStringList{"exe.txt"};
    // Every embedding, override, isolate and directional mark is removed, and C and D meet with
    // nothing between them, giving AB CDE.
    QTest::newRow("embeddings, isolates and marks")
        << utf8(u"Name=A\u202AB\u202C \u2067C\u2069\u200F\u061CD\u202B\u202D\u2066\u2068E\n") + runs
        << QStringList{"AB CDE"};
    // The zero-width joiner and non-joiner shape the text and are kept as written.
    QTest::newRow("joiners stay") << utf8(u"Name=\U0001F469\u200D\U0001F4BB Code\u200Cs\n") + runs
                                  << QStringList{QStringView(u"\U0001F469\u200D\U0001F4BB Code\u200Cs").toString()};
    // The escaped \n and \r and the characters U+2028 and U+0085 each count as a break; a run of
    // them, as between Plus and Pro, becomes one space.
    QTest::newRow("line breaks") << utf8(u"Name=Text\\nEditor\u2028Plus\\r\u0085Pro\n") + runs
                                 << QStringList{"Text Editor Plus Pro"};
    // Only format characters and a break remain, so the name is empty after cleaning and the entry
    // is not offered.
    QTest::newRow("nothing left to show") << utf8(u"Name=\u202E\\n\u2066\n") + runs << QStringList();
}

void TestLinuxFileDesk::chooserOffersWhatGLibStarts()
{
    QFETCH(QByteArray, keys);
    QFETCH(QStringList, offered);
    const QString text = write(QStringLiteral("notes.txt"), "Some notes.\n");
    // A folder of its own, so only the entry under test can be offered.
    QTemporaryDir apps;
    QFile entry(apps.filePath(QStringLiteral("notes.desktop")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // replace works on the fetched copy of keys, so each row starts from its own text.
    entry.write("[Desktop Entry]\nType=Application\nMimeType=text/plain;\n"
                + keys.replace("{run}", QFile::encodeName(m_recorder)).replace("{file}", QFile::encodeName(text)));
    entry.close();
    std::optional<QStringList> names;
    LinuxFileDesk desk(m_alerts, QDBusConnection(QStringLiteral("no bus")), {apps.path()},
                       [&names](const QStringList &list, std::function<void(int)>) { names = list; });
    desk.openWith(QUrl::fromLocalFile(text));
    // A chooser that was never called compares as an empty list.
    QCOMPARE(names.value_or(QStringList()), offered);
}

void TestLinuxFileDesk::chosenApplicationGetsTheFile()
{
    const QString marker = m_dir.filePath(QStringLiteral("marker"));
    // An executable entry whose own command would create marker; it must only reach an editor as a
    // file.
    const QString evil = write(QStringLiteral("evil2.desktop"),
                               "[Desktop Entry]\nType=Application\nExec=touch " + marker.toUtf8() + "\n",
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_handler.opened.clear();
    std::function<void(int)> choose;
    QStringList names;
    LinuxFileDesk desk(m_alerts, QDBusConnection(QStringLiteral("no bus")), {m_apps},
                       [&](const QStringList &list, std::function<void(int)> chosen) {
                           names = list;
                           choose = std::move(chosen);
                       });
    desk.openWith(QUrl::fromLocalFile(evil));
    QVERIFY(choose);
    // Picks by name, because the order of the list is up to the desk.
    choose(int(names.indexOf(QStringLiteral("Plain & Simple Editor"))));
    QFile opened(m_dir.filePath(QStringLiteral("opened")));
    // The launch is asynchronous, so this polls; because of the recorder's rename, the file
    // existing means its content is complete.
    QTRY_VERIFY(opened.exists());
    QVERIFY(opened.open(QIODevice::ReadOnly));
    // The recorder prints each argument on its own line, and %f gives one argument, the entry's
    // path.
    QCOMPARE(opened.readAll(), QFile::encodeName(evil) + '\n');
    // The entry's own command never ran, and nothing was handed to the default handler either.
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(m_handler.opened, QList<QUrl>());
}

void TestLinuxFileDesk::failedStartIsReported_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<bool>("removedBeforeChoice");
    // Found at the list, gone at the choice: GLib no longer takes the entry.
    QTest::newRow("program removed after the list") << QByteArray() << true;
    // GLib's launcher itself fails. (A program that fails to run is started
    // by GLib's helper, which can't tell.)
    QTest::newRow("working folder missing") << QByteArray("Path=/nonexistent/tavlo-test\n") << false;
}

void TestLinuxFileDesk::failedStartIsReported()
{
    QFETCH(QByteArray, keys);
    QFETCH(bool, removedBeforeChoice);
    // A script that exits at once; in the first row it is deleted between the list and the choice.
    const QString path = write(QStringLiteral("broken.sh"), "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTemporaryDir apps;
    QFile entry(apps.filePath(QStringLiteral("broken.desktop")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // The markup in Name lets the test check that the alert carries the name exactly as written.
    entry.write("[Desktop Entry]\nType=Application\nName=Broken <i>Editor</i>\nMimeType=text/plain;\nExec="
                + QFile::encodeName(path) + " %f\n" + keys);
    entry.close();
    m_alerts.shown.clear();
    m_handler.opened.clear();
    std::function<void(int)> choose;
    QStringList names;
    LinuxFileDesk desk(m_alerts, QDBusConnection(QStringLiteral("no bus")), {apps.path()},
                       [&](const QStringList &list, std::function<void(int)> chosen) {
                           names = list;
                           choose = std::move(chosen);
                       });
    // write rewrites notes.txt, so every row opens the same text file.
    desk.openWith(QUrl::fromLocalFile(write(QStringLiteral("notes.txt"), "Some notes.\n")));
    QCOMPARE(names, QStringList{"Broken <i>Editor</i>"});
    if (removedBeforeChoice)
        QVERIFY(QFile::remove(path));
    choose(0);
    // The user learns which application failed, and nothing opens instead.
    QTRY_COMPARE(m_alerts.shown.size(), 1);
    QVERIFY(m_alerts.shown.first().messageText.contains(QStringLiteral("Broken <i>Editor</i>")));
    // The default handler receives nothing after the failure.
    QCOMPARE(m_handler.opened, QList<QUrl>());
}

void TestLinuxFileDesk::onlyWebLinksGoToTheBrowser_data()
{
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<bool>("opens");
    // Only http and https links with a host are expected to reach the default handler; every other
    // row must reach nothing.
    QTest::newRow("https") << QUrl("https://www.example.com/a") << true;
    QTest::newRow("http") << QUrl("http://example.com") << true;
    QTest::newRow("ftp") << QUrl("ftp://example.com/run.desktop") << false;
    QTest::newRow("mail") << QUrl("mailto:someone@example.com") << false;
    // The http scheme with only a path and no host is not passed on.
    QTest::newRow("http without host") << QUrl("http:/etc/passwd") << false;
}

void TestLinuxFileDesk::onlyWebLinksGoToTheBrowser()
{
    QFETCH(QUrl, link);
    QFETCH(bool, opens);
    m_handler.opened.clear();
    bool offered = false;
    LinuxFileDesk desk(m_alerts, QDBusConnection(QStringLiteral("no bus")), {m_apps},
                       [&offered](const QStringList &, std::function<void(int)>) { offered = true; });
    desk.openWith(link);
    QCoreApplication::processEvents();
    QCOMPARE(m_handler.opened, opens ? QList<QUrl>{link} : QList<QUrl>());
    // A link never reaches the application chooser, whatever its scheme.
    QVERIFY(!offered);
}

void TestLinuxFileDesk::menuShowsNamesAsPlainText()
{
    int picked = -1;
    // menuChooser shows a popup menu and returns, so the test then waits for it to become the
    // active popup.
    LinuxFileDesk::menuChooser({"Tom & Jerry Viewer", "<b>Bold</b>"}, [&picked](int index) { picked = index; });
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QStringList texts;
    // Disabled items and separators are skipped, so only the choosable names are compared.
    for (QAction *action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator())
            texts.append(action->text());
    }
    // An ampersand is no shortcut mark; markup stays as it is written.
    QCOMPARE(texts, (QStringList{"Tom && Jerry Viewer", "<b>Bold</b>"}));
    // The last action is the second name, so the callback gets index 1.
    menu->actions().last()->trigger();
    QCOMPARE(picked, 1);
    // Closing the menu and waiting keeps the popup from outliving the test.
    menu->hide();
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// QTEST_MAIN builds a QApplication here, which QMenu and activePopupWidget need.
QTEST_MAIN(TestLinuxFileDesk)
#include "tst_linuxfiledesk.moc"
