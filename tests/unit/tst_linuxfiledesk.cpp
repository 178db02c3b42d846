#include "platform/linux/appchooser.h"
#include "platform/linux/linuxfiledesk.h"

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
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestLinuxFileDesk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutPortalOffersApplications_data();
    void withoutPortalOffersApplications();
    void chosenApplicationGetsTheFile();
    void onlyWebLinksGoToTheBrowser_data();
    void onlyWebLinksGoToTheBrowser();
    void menuShowsNamesAsPlainText();

private:
    QString write(const QString &name, const QByteArray &text, QFile::Permissions permissions = {});
    void addEntry(const QString &id, const QByteArray &body);

    QTemporaryDir m_dir;
    QString m_apps;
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
    m_apps = m_dir.filePath(QStringLiteral("applications"));
    QVERIFY(QDir().mkpath(m_apps));
    // A program that writes down what it was given to open.
    const QString recorder = write(QStringLiteral("record.sh"),
                                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                                   "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n",
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!recorder.isEmpty());
    addEntry(QStringLiteral("texteditor"),
             "Name=Plain & Simple Editor\nMimeType=text/plain;\nExec=" + recorder.toUtf8() + " %f\n");
    addEntry(QStringLiteral("entryeditor"), "Name=Entry Editor\nMimeType=application/x-desktop;\nExec="
                                                + recorder.toUtf8() + " %f\n");
    addEntry(QStringLiteral("viewer"), "Name=Picture Viewer\nMimeType=image/png;\nExec=" + recorder.toUtf8() + " %f\n");
    addEntry(QStringLiteral("hidden"), "Name=Hidden Editor\nHidden=true\nMimeType=text/plain;\nExec=true %f\n");
    for (const char *scheme : {"file", "http", "https", "ftp", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_handler, "open");
}

void TestLinuxFileDesk::cleanupTestCase()
{
    for (const char *scheme : {"file", "http", "https", "ftp", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestLinuxFileDesk::withoutPortalOffersApplications_data()
{
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("offered");
    // Those that name the type come before those of a type it is a kind of.
    QTest::newRow("executable desktop entry")
        << write(QStringLiteral("evil.desktop"), "[Desktop Entry]\nType=Application\nExec=touch marker\n", executable)
        << QStringList{"Entry Editor", "Plain & Simple Editor"};
    QTest::newRow("script") << write(QStringLiteral("run.sh"), "#!/bin/sh\ntouch marker\n", executable)
                            << QStringList{"Plain & Simple Editor"};
    QTest::newRow("picture") << write(QStringLiteral("photo.png"), QByteArray::fromHex("89504e470d0a1a0a"))
                             << QStringList{"Picture Viewer"};
    // Nothing opens it: its folder is shown instead.
    QTest::newRow("unknown bytes") << write(QStringLiteral("blob"), QByteArray("\x01\x02\x03\xff\xfe", 5))
                                   << QStringList();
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
    LinuxFileDesk desk(QDBusConnection(QStringLiteral("no bus")), {m_apps},
                       [&names](const QStringList &list, std::function<void(int)>) { names = list; });
    desk.openWith(QUrl::fromLocalFile(path));
    QCoreApplication::processEvents();
    if (offered.isEmpty()) {
        QVERIFY(!names);
        QCOMPARE(m_handler.opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
    } else {
        QVERIFY(names);
        QCOMPARE(*names, offered);
        QCOMPARE(m_handler.opened, QList<QUrl>());
    }
}

void TestLinuxFileDesk::chosenApplicationGetsTheFile()
{
    const QString marker = m_dir.filePath(QStringLiteral("marker"));
    const QString evil = write(QStringLiteral("evil2.desktop"),
                               "[Desktop Entry]\nType=Application\nExec=touch " + marker.toUtf8() + "\n",
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_handler.opened.clear();
    std::function<void(int)> choose;
    QStringList names;
    LinuxFileDesk desk(QDBusConnection(QStringLiteral("no bus")), {m_apps},
                       [&](const QStringList &list, std::function<void(int)> chosen) {
                           names = list;
                           choose = std::move(chosen);
                       });
    desk.openWith(QUrl::fromLocalFile(evil));
    QVERIFY(choose);
    choose(int(names.indexOf(QStringLiteral("Plain & Simple Editor"))));
    QFile opened(m_dir.filePath(QStringLiteral("opened")));
    QTRY_VERIFY(opened.exists());
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), QFile::encodeName(evil) + '\n');
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(m_handler.opened, QList<QUrl>());
}

void TestLinuxFileDesk::onlyWebLinksGoToTheBrowser_data()
{
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << QUrl("https://www.example.com/a") << true;
    QTest::newRow("http") << QUrl("http://example.com") << true;
    QTest::newRow("ftp") << QUrl("ftp://example.com/run.desktop") << false;
    QTest::newRow("mail") << QUrl("mailto:someone@example.com") << false;
    QTest::newRow("http without host") << QUrl("http:/etc/passwd") << false;
}

void TestLinuxFileDesk::onlyWebLinksGoToTheBrowser()
{
    QFETCH(QUrl, link);
    QFETCH(bool, opens);
    m_handler.opened.clear();
    bool offered = false;
    LinuxFileDesk desk(QDBusConnection(QStringLiteral("no bus")), {m_apps},
                       [&offered](const QStringList &, std::function<void(int)>) { offered = true; });
    desk.openWith(link);
    QCoreApplication::processEvents();
    QCOMPARE(m_handler.opened, opens ? QList<QUrl>{link} : QList<QUrl>());
    QVERIFY(!offered);
}

void TestLinuxFileDesk::menuShowsNamesAsPlainText()
{
    int picked = -1;
    LinuxFileDesk::menuChooser({"Tom & Jerry Viewer", "<b>Bold</b>"}, [&picked](int index) { picked = index; });
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator())
            texts.append(action->text());
    }
    // An ampersand is no shortcut mark; markup stays as it is written.
    QCOMPARE(texts, (QStringList{"Tom && Jerry Viewer", "<b>Bold</b>"}));
    menu->actions().last()->trigger();
    QCOMPARE(picked, 1);
    menu->hide();
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

QTEST_MAIN(TestLinuxFileDesk)
#include "tst_linuxfiledesk.moc"
