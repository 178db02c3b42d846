// What the bus service checks before a caller's call reaches the models:
// the paths Pocket.Add is given, and the log of refused callers.
#include "support/logcapture.h"
#include "bus/callercheck.h"
#include "bus/pocketpaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <sys/stat.h>

namespace {
constexpr int capacity = 5;


qsizetype linesAbout(const QString &caller)
{
    return std::count_if(LogCapture::lines.cbegin(), LogCapture::lines.cend(),
                         [&](const QString &line) { return line.contains(QStringLiteral(" ") + caller + u' '); });
}
} // namespace

class TestBusChecks : public QObject
{
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("error"); // a pattern; empty when the paths pass
        const QString longest = u'/' + QString(PATH_MAX - 2, u'a');
        QTest::newRow("one") << QStringList{"/home/me/notes.txt"} << QString();
        QTest::newRow("five") << QStringList{"/a", "/b", "/c", "/d", "/e"} << QString();
        QTest::newRow("the longest the system takes") << QStringList{longest} << QString();
        QTest::newRow("none") << QStringList{} << "^no file given$";
        QTest::newRow("six") << QStringList{"/a", "/b", "/c", "/d", "/e", "/f"}
                             << "^the pocket holds 5 files; 6 were given$";
        QTest::newRow("empty") << QStringList{"/a", ""} << "^an empty path$";
        QTest::newRow("relative") << QStringList{"notes.txt"} << "^not an absolute path: notes.txt$";
        QTest::newRow("a Qt resource") << QStringList{":/qt/qml/Tavlo/Main.qml"}
                                       << "^not an absolute path: :/qt/qml/Tavlo/Main.qml$";
        QTest::newRow("a NUL") << QStringList{QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b")}
                               << "^a path with a NUL character: /tmp/a\\\\x00b$";
        QTest::newRow("PATH_MAX bytes") << QStringList{longest + u'a'}
                                        << "^a path of 4096 bytes or more: /a{119}… \\(4096 characters\\)$";
        // Fewer characters than PATH_MAX, more bytes.
        QTest::newRow("PATH_MAX bytes in fewer characters")
            << QStringList{u'/' + QString(PATH_MAX / 2, QChar(0xe9))} << "^a path of 4096 bytes or more: /é{119}… ";
        QTest::newRow("ten megabytes") << QStringList{u'/' + QString(10 << 20, u'a')}
                                       << "^a path of 4096 bytes or more: /a{119}… \\(10485761 characters\\)$";
        QTest::newRow("a control character shown plainly") << QStringList{"tmp/\x1b[2Jx"}
                                                           << "^not an absolute path: tmp/\\\\x1b\\[2Jx$";
    }

    void text()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, error);
        const PocketPaths::Checked checked = PocketPaths::checkText(paths, capacity);
        if (error.isEmpty()) {
            QVERIFY2(checked.ok(), qPrintable(checked.error));
            QCOMPARE(checked.paths, paths);
        } else {
            QVERIFY(!checked.ok());
            QVERIFY(checked.paths.isEmpty());
            QVERIFY2(QRegularExpression(error).match(checked.error).hasMatch(), qPrintable(checked.error));
        }
    }

    void files_data()
    {
        QTest::addColumn<QStringList>("paths"); // %DIR% is a folder with the fixture
        QTest::addColumn<QString>("error");
        QTest::newRow("a file") << QStringList{"%DIR%/notes.txt"} << QString();
        QTest::newRow("a link to a file") << QStringList{"%DIR%/link-to-notes"} << QString();
        QTest::newRow("missing") << QStringList{"%DIR%/notes.txt", "%DIR%/gone.txt"} << "^no such file: .*/gone.txt$";
        QTest::newRow("below a file") << QStringList{"%DIR%/notes.txt/x"} << "^no such file: .*/notes.txt/x$";
        QTest::newRow("a dangling link") << QStringList{"%DIR%/dangling"} << "^no such file: .*/dangling$";
        QTest::newRow("a folder") << QStringList{"%DIR%"} << "^a folder, not a file: ";
        QTest::newRow("a link to a folder") << QStringList{"%DIR%/link-to-folder"} << "^a folder, not a file: .*/link-to-folder$";
        QTest::newRow("a FIFO") << QStringList{"%DIR%/fifo"} << "^not a regular file: .*/fifo$";
        QTest::newRow("a device") << QStringList{"/dev/null"} << "^not a regular file: /dev/null$";
        QTest::newRow("a link loop") << QStringList{"%DIR%/loop"} << "^.*/loop: .+";
    }

    void files()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QFile notes(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("pocket\n");
        notes.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(QFile::link(QStringLiteral("notes.txt"), dir.filePath(QStringLiteral("link-to-notes"))));
        QVERIFY(QFile::link(QStringLiteral("folder"), dir.filePath(QStringLiteral("link-to-folder"))));
        QVERIFY(QFile::link(QStringLiteral("nothing"), dir.filePath(QStringLiteral("dangling"))));
        QVERIFY(QFile::link(QStringLiteral("loop"), dir.filePath(QStringLiteral("loop"))));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);

        paths.replaceInStrings(QStringLiteral("%DIR%"), dir.path());
        const PocketPaths::Checked checked = PocketPaths::checkFiles(paths);
        if (error.isEmpty()) {
            QVERIFY2(checked.ok(), qPrintable(checked.error));
            QCOMPARE(checked.paths, paths);
        } else {
            QVERIFY(!checked.ok());
            QVERIFY(checked.paths.isEmpty());
            QVERIFY2(QRegularExpression(error).match(checked.error).hasMatch(), qPrintable(checked.error));
        }
    }

    // A flood of refused calls leaves a line per caller, for so many new
    // callers a window, and then one line that counts the rest.
    void refusalsAreLoggedOncePerCaller()
    {
        LogCapture capture;
        LogCapture::lines.clear();
        {
            RefusalLog log; // a minute: it does not end during the test
            for (int i = 0; i < 1000; ++i) {
                log.refused(QStringLiteral(":1.7"), QStringLiteral("com.tavlo.Tavlo.Sound.ListOutputs"));
                log.refused(QStringLiteral(":1.8"), QStringLiteral("org.freedesktop.DBus.Properties.GetAll"));
            }
            QCOMPARE(LogCapture::lines.size(), 2);
            QCOMPARE(linesAbout(QStringLiteral(":1.7")), 1);
            QVERIFY(LogCapture::lines.first().contains(QStringLiteral("com.tavlo.Tavlo.Sound.ListOutputs")));
            QCOMPARE(linesAbout(QStringLiteral(":1.8")), 1);
        }

        LogCapture::lines.clear();
        RefusalLog log(std::chrono::milliseconds(0));
        // Until the window ends: no event loop runs in between.
        for (int i = 0; i < 100; ++i)
            log.refused(QStringLiteral(":2.%1").arg(i), QStringLiteral("com.tavlo.Tavlo.Panel.Show"));
        QCOMPARE(LogCapture::lines.size(), RefusalLog::newCallersPerWindow);
        QTRY_COMPARE(LogCapture::lines.size(), RefusalLog::newCallersPerWindow + 1);
        QVERIFY2(LogCapture::lines.last().contains(QStringLiteral("refused 90 more calls")),
                 qPrintable(LogCapture::lines.last()));

        // A new window: new callers have a line again, those logged before do not.
        log.refused(QStringLiteral(":2.0"), QStringLiteral("com.tavlo.Tavlo.Panel.Show"));
        log.refused(QStringLiteral(":2.99"), QStringLiteral("com.tavlo.Tavlo.Panel.Show"));
        QCOMPARE(LogCapture::lines.size(), RefusalLog::newCallersPerWindow + 2);
        QCOMPARE(linesAbout(QStringLiteral(":2.99")), 1);
        QCOMPARE(linesAbout(QStringLiteral(":2.0")), 1);
    }
};

QTEST_GUILESS_MAIN(TestBusChecks)
#include "tst_buschecks.moc"
