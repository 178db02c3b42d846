/*
 * Tests the tray shell's placement geometry and its single-instance guard. panelPlacement takes an
 * icon rectangle, screens given as a full geometry and a free area, a pointer position, a panel
 * size and, in floatingPlacement, a margin, and must return the panel's rectangle. windowPlacement
 * and logicalFromHost are checked the same way from data rows. SingleInstance runs with real locks
 * and sockets in temporary folders: the first claim wins, and later claims fail and make the first
 * emit toggleRequested. A helper program named by INSTANCE_CLAIM races several starts at once, and
 * privateFolder is checked against folders of different owners, kinds and modes.
 */
#include "tray/hostpoint.h"
#include "tray/panelplacement.h"
#include "tray/singleinstance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void floatingPlacement_data();
    void floatingPlacement();
    void windowPlacement_data();
    void windowPlacement();
    void hostPoints_data();
    void hostPoints();
    void secondStartTogglesTheFirst();
    void startsAtTheSameMomentLeaveOneRunning();
    void privateFolders_data();
    void privateFolders();
    void listenerOfAnotherUserIsNotAsked();
    void leftoverSocketIsReplaced();
};

namespace {

// Screens with nothing taken off their area.
QList<PanelScreen> whole(const QList<QRect> &areas)
{
    // Each PanelScreen is built as {geometry, free area}; passing the same rectangle twice gives a
    // screen with no bars.
    QList<PanelScreen> screens;
    for (const QRect &area : areas)
        screens.append({area, area});
    return screens;
}

} // namespace

// Expected rectangles follow from QRect::center, which uses right() = x + width - 1. An icon at x
// 600 with width 22 centres at 610, so the panel's left is 610 - 170 = 440. Below an icon the
// panel starts 4 pixels under its bottom edge (0 + 22 + 4 = 26); above, it ends 4 pixels over its
// top. Rows that give an icon ignore the pointer.
void TestShell::placement_data()
{
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QList<PanelScreen>>("screens");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    const QSize full(340, 480);
    const auto one = whole({QRect(0, 0, 1280, 800)});
    const auto two = whole({QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)});
    // Side by side, each with a 24-pixel panel strip at its bottom.
    const QList<PanelScreen> bottomBars{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 776)},
                                        {QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1056)}};
    // One screen with a 32-pixel bar at its top.
    const QList<PanelScreen> topBar{{QRect(0, 0, 1280, 800), QRect(0, 32, 1280, 768)}};
    QTest::newRow("under icon, centred") << QRect(600, 0, 22, 22) << one << QPoint() << QRect(QPoint(440, 26), full);
    // The centred left, 1267 - 170 = 1097, would overflow the screen, so x is clamped to 1280 -
    // 340 = 940; y is 1 + 22 + 4 = 27.
    QTest::newRow("clamped at right edge") << QRect(1257, 1, 22, 22) << one << QPoint() << QRect(QPoint(940, 27), full);
    QTest::newRow("clamped at left edge") << QRect(2, 0, 22, 22) << one << QPoint() << QRect(QPoint(0, 26), full);
    // Below would end past 800 (776 + 22 + 4 + 480), so the panel opens above: 776 - 4 - 480 =
    // 292.
    QTest::newRow("bottom tray opens above") << QRect(600, 776, 22, 22) << one << QPoint() << QRect(QPoint(440, 292), full);
    // The centred left, 1310 - 170 = 1140, lies on the first screen, so it is clamped to the
    // second screen's left edge, 1280.
    QTest::newRow("icon on second screen") << QRect(1300, 0, 22, 22) << two << QPoint() << QRect(QPoint(1280, 26), full);
    // The icon at x 2000 centres at 2010, giving 1840. The panel sits above the icon, as that
    // screen's free area ends above it.
    QTest::newRow("icon in the bar of the second screen")
        << QRect(2000, 1057, 22, 22) << bottomBars << QPoint(5, 5) << QRect(QPoint(1840, 1057 - 4 - 480), full);
    // 1257 through 1278 is still inside the first screen, so clamping uses that screen's right
    // edge, 940.
    QTest::newRow("icon in the first screen's bar, by the second")
        << QRect(1257, 777, 22, 22) << bottomBars << QPoint(5, 5) << QRect(QPoint(940, 777 - 4 - 480), full);
    // Too short for the whole panel below or above the icon: shorter, and
    // never over the icon. 1280 x 800 at a scale of 2 is 640 x 400.
    QTest::newRow("screen smaller than the panel")
        << QRect(100, 0, 22, 22) << whole({QRect(0, 0, 300, 400)}) << QPoint() << QRect(0, 26, 340, 374);
    // The centre 615 gives 445, clamped to 640 - 340 = 300. The panel starts at the free area's
    // top, 16, and is cut to the 384 pixels left below.
    QTest::newRow("scale 2, top bar") << QRect(610, 0, 12, 12) << QList<PanelScreen>{{QRect(0, 0, 640, 400), QRect(0, 16, 640, 384)}}
                                      << QPoint() << QRect(300, 16, 340, 384);
    // Opened above: 388 - 4 leaves 384 pixels from the top, so the panel is 384 tall at y 0.
    QTest::newRow("scale 2, bottom bar") << QRect(610, 388, 12, 12) << QList<PanelScreen>{{QRect(0, 0, 640, 400), QRect(0, 0, 640, 388)}}
                                         << QPoint() << QRect(300, 0, 340, 384);
    QTest::newRow("scale 2, no icon, pointer in the top bar") << QRect() << QList<PanelScreen>{{QRect(0, 0, 640, 400), QRect(0, 16, 640, 384)}}
                                         << QPoint(620, 8) << QRect(300, 16, 340, 384);
    // Below has 400 - 174 = 226 pixels and above only 150 - 4 = 146, so the panel goes below at
    // that height.
    QTest::newRow("icon mid-screen: the larger side") << QRect(100, 150, 20, 20) << whole({QRect(0, 0, 640, 400)})
                                                      << QPoint() << QRect(0, 174, 340, 226);
    // Below has 150 - 84 = 66 pixels and above 56. Neither is used: the panel comes out 200 tall
    // at the screen's top, though the screen is only 150 tall.
    QTest::newRow("no room on either side: the shortest panel, on the screen")
        << QRect(100, 60, 20, 20) << whole({QRect(0, 0, 640, 150)}) << QPoint() << QRect(0, 0, 340, 200);
    // The pointer at y 10 lies above the free area, 600 to 850, so the panel takes the free area's
    // top and its 250-pixel height; x is 300 - 170 = 130.
    QTest::newRow("pointer outside a short free area: no taller than it")
        << QRect() << QList<PanelScreen>{{QRect(0, 0, 640, 1000), QRect(0, 600, 640, 250)}} << QPoint(300, 10)
        << QRect(130, 600, 340, 250);
    // A zero-height free area gives the same 200-pixel panel at the screen's top.
    QTest::newRow("a screen with no free area: the shortest panel")
        << QRect(100, 60, 20, 20) << QList<PanelScreen>{{QRect(0, 0, 640, 400), QRect(0, 0, 640, 0)}} << QPoint()
        << QRect(0, 0, 340, 200);

    // No icon rectangle (StatusNotifierItem hosts): hung from the pointer.
    QTest::newRow("no icon: under the pointer") << QRect() << topBar << QPoint(640, 300) << QRect(QPoint(470, 305), full);
    // With no icon, x is the pointer's x - 170, clamped to the screen, and the panel hangs 5
    // pixels under the pointer (300 + 5 = 305 in the row above). A pointer inside the bar puts the
    // top at the free area's top, 32.
    QTest::newRow("no icon: pointer in the top bar") << QRect() << topBar << QPoint(1000, 10) << QRect(QPoint(830, 32), full);
    // 1279 - 170 = 1109 is clamped to 940.
    QTest::newRow("no icon: pointer in the top-right corner")
        << QRect() << topBar << QPoint(1279, 5) << QRect(QPoint(940, 32), full);
    QTest::newRow("no icon: pointer in the top-left corner") << QRect() << topBar << QPoint(0, 0) << QRect(QPoint(0, 32), full);
    // In a bottom bar the panel's bottom meets the free area's bottom with no gap: 776 - 480 =
    // 296.
    QTest::newRow("no icon: bottom bar opens above")
        << QRect() << bottomBars << QPoint(300, 790) << QRect(QPoint(130, 776 - 480), full);
    QTest::newRow("no icon: first screen's bar, by the second")
        << QRect() << bottomBars << QPoint(1279, 799) << QRect(QPoint(940, 776 - 480), full);
    // 1280 - 170 = 1110 is clamped to the second screen's left edge, and that screen's free area
    // ends at 1056.
    QTest::newRow("no icon: second screen's bar, by the first")
        << QRect() << bottomBars << QPoint(1280, 1070) << QRect(QPoint(1280, 1056 - 480), full);
    // A pointer on no screen is placed against the nearest one, the second screen here, with y -3
    // + 5 = 2.
    QTest::newRow("no icon: pointer above the second screen")
        << QRect() << two << QPoint(2500, -3) << QRect(QPoint(2330, 2), full);
    // The empty QRect counts as QRect(): the panel hangs from the pointer, with x -70 clamped to 0
    // and y 105.
    QTest::newRow("no icon: an empty rectangle counts as none")
        << QRect(600, 0, 0, 0) << one << QPoint(100, 100) << QRect(QPoint(0, 105), full);
    // With no screens nothing is clamped: 500 - 170 = 330 and 5 + 5 = 10.
    QTest::newRow("no icon, no screen") << QRect() << QList<PanelScreen>() << QPoint(500, 5) << QRect(QPoint(330, 10), full);
}

void TestShell::placement()
{
    QFETCH(QRect, icon);
    QFETCH(QList<PanelScreen>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    // Called without a margin, unlike floatingPlacement.
    const QRect placed = panelPlacement(icon, screens, pointer, QSize(340, 480));
    QCOMPARE(placed, expected);
}

void TestShell::floatingPlacement_data()
{
    // A floating panel keeps 6 pixels inside the free area: off the bar,
    // off the screen's edges.
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<QList<PanelScreen>>("screens");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    const QSize full(340, 480);
    const QList<PanelScreen> topBar{{QRect(0, 0, 1280, 800), QRect(0, 32, 1280, 768)}};
    const QList<PanelScreen> bottomBar{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 776)}};
    QTest::newRow("pointer in the top bar") << QRect() << topBar << QPoint(1000, 10) << QRect(QPoint(830, 38), full);
    // The right clamp becomes 1280 - 6 - 340 = 934, and the top becomes 32 + 6 = 38.
    QTest::newRow("pointer in the top-right corner") << QRect() << topBar << QPoint(1279, 5) << QRect(QPoint(934, 38), full);
    // The panel ends 6 pixels above the bar: 776 - 6 - 480 = 290.
    QTest::newRow("bottom bar") << QRect() << bottomBar << QPoint(300, 790) << QRect(QPoint(130, 290), full);
    // The icon gap still decides y (1 + 22 + 4 = 27), as that is already inside the margin; only x
    // moves, to 934.
    QTest::newRow("icon by the right edge")
        << QRect(1257, 1, 22, 22) << QList<PanelScreen>{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)}} << QPoint()
        << QRect(QPoint(934, 27), full);
    // The top becomes 16 + 6 = 22 and the bottom 400 - 6, so the height drops to 372; x is clamped
    // to 640 - 6 - 340 = 294.
    QTest::newRow("scale 2, top bar: shorter")
        << QRect(610, 0, 12, 12) << QList<PanelScreen>{{QRect(0, 0, 640, 400), QRect(0, 16, 640, 384)}} << QPoint()
        << QRect(294, 22, 340, 372);
}

void TestShell::floatingPlacement()
{
    QFETCH(QRect, icon);
    QFETCH(QList<PanelScreen>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    // The fifth argument is the margin in pixels.
    QCOMPARE(panelPlacement(icon, screens, pointer, QSize(340, 480), 6), expected);
}

// windowPlacement takes no icon. The rows put the window 8 pixels from the top right of the
// pointer's screen, shortened to fit, and at the origin when there is no screen.
void TestShell::windowPlacement_data()
{
    QTest::addColumn<QList<PanelScreen>>("screens");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    const QSize full(340, 480);
    const auto one = whole({QRect(0, 0, 1280, 800)});
    const auto two = whole({QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)});
    // 1280 + 1920 - 340 - 8 = 2852 on the second screen, which holds the pointer.
    QTest::newRow("pointer's screen") << two << QPoint(2000, 500) << QRect(QPoint(1280 + 1920 - 340 - 8, 8), full);
    // 400 - 8 - 8 leaves a 384-pixel height; x is 640 - 340 - 8 = 292.
    QTest::newRow("short screen") << whole({QRect(0, 0, 640, 400)}) << QPoint(5, 5) << QRect(292, 8, 340, 384);
    // A pointer off every screen still lands on the only screen, at 1280 - 348 = 932.
    QTest::newRow("pointer nowhere") << one << QPoint(-50, -50) << QRect(QPoint(1280 - 348, 8), full);
    QTest::newRow("no screen at all") << QList<PanelScreen>() << QPoint(5, 5) << QRect(QPoint(0, 0), full);
}

void TestShell::windowPlacement()
{
    QFETCH(QList<PanelScreen>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    QCOMPARE(::windowPlacement(screens, pointer, QSize(340, 480)), expected);
}

// A tray host's point is in the X server's pixels; Qt keeps each screen's
// origin and divides the rest by the screen's scale.
void TestShell::hostPoints_data()
{
    QTest::addColumn<QList<ScaledScreen>>("screens");
    QTest::addColumn<QPoint>("host");
    QTest::addColumn<QPoint>("expected");
    const QList<ScaledScreen> unscaled{{QRect(0, 0, 1280, 800), 1}};
    // QT_SCALE_FACTOR=2 on a 2560x1600 screen, and a second one beside it.
    const QList<ScaledScreen> doubled{{QRect(0, 0, 1280, 800), 2}, {QRect(2560, 0, 960, 540), 2}};
    // A 1.5 laptop panel left of an unscaled monitor (origins in device pixels).
    const QList<ScaledScreen> mixed{{QRect(0, 0, 1280, 720), 1.5}, {QRect(1920, 0, 1920, 1080), 1}};
    QTest::newRow("unscaled") << unscaled << QPoint(1088, 12) << QPoint(1088, 12);
    // 2200 / 2 = 1100 and 20 / 2 = 10 on the screen at origin 0.
    QTest::newRow("doubled, first screen") << doubled << QPoint(2200, 20) << QPoint(1100, 10);
    // Origins are in device pixels and sizes in logical ones, so this screen covers 2560 to 4480;
    // 1800 past its origin becomes 900.
    QTest::newRow("doubled, second screen keeps its origin")
        << doubled << QPoint(2560 + 1800, 30) << QPoint(2560 + 900, 15);
    // The 1.5 panel spans 1920 device pixels, so 1500 / 1.5 = 1000 and 900 / 1.5 = 600.
    QTest::newRow("mixed, scaled panel") << mixed << QPoint(1500, 900) << QPoint(1000, 600);
    // Past 1920 the unscaled monitor leaves the point as it is.
    QTest::newRow("mixed, unscaled monitor") << mixed << QPoint(3000, 1000) << QPoint(3000, 1000);
    // Below both screens the nearest is the first, whose scale of 2 halves the point to (-5,
    // 2000).
    QTest::newRow("beyond every screen: the nearest one's scale")
        << doubled << QPoint(-10, 4000) << QPoint(-5, 2000);
    QTest::newRow("no screens: as given") << QList<ScaledScreen>() << QPoint(7, 9) << QPoint(7, 9);
}

void TestShell::hostPoints()
{
    QFETCH(QList<ScaledScreen>, screens);
    QFETCH(QPoint, host);
    QFETCH(QPoint, expected);
    QCOMPARE(logicalFromHost(host, screens), expected);
}

// A claim that fails must reach the first instance, which emits toggleRequested once per later
// start; QTRY_COMPARE waits for each signal to arrive.
void TestShell::secondStartTogglesTheFirst()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tavlo-test"));
    SingleInstance first(name);
    QVERIFY(first.claim());
    QSignalSpy toggles(&first, &SingleInstance::toggleRequested);

    SingleInstance second(name);
    QVERIFY(!second.claim());
    QTRY_COMPARE(toggles.count(), 1);

    SingleInstance third(name);
    QVERIFY(!third.claim());
    QTRY_COMPARE(toggles.count(), 2);
}

// Many starts let go together, again and again: exactly one runs, and
// every other one reached it.
void TestShell::startsAtTheSameMomentLeaveOneRunning()
{
    // Each round uses a fresh folder, a barrier file and six helper processes.
    constexpr int rounds = 20;
    constexpr int starts = 6;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavlo"));
        const QString barrierPath = dir.filePath(QStringLiteral("barrier"));
        QFile barrier(barrierPath);
        QVERIFY(barrier.open(QIODevice::WriteOnly));
        // The test's exclusive flock on the barrier is what holds the helpers back after they
        // print ready; closing the file drops the lock.
        QCOMPARE(::flock(barrier.handle(), LOCK_EX), 0);
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < starts; ++i) {
            auto process = std::make_unique<QProcess>();
            // INSTANCE_CLAIM is the helper program's path; it is given the instance name and the
            // barrier.
            process->start(QStringLiteral(INSTANCE_CLAIM), {path, barrierPath});
            QVERIFY(process->waitForStarted());
            processes.push_back(std::move(process));
        }
        for (auto &process : processes) {
            // Every helper must report ready before the barrier opens, so all six race from the
            // same point.
            QTRY_VERIFY_WITH_TIMEOUT(process->canReadLine(), 30000);
            QCOMPARE(process->readLine(), QByteArray("ready\n"));
        }
        barrier.close(); // lets them all go

        QProcess *first = nullptr;
        int firsts = 0;
        for (auto &process : processes) {
            QTRY_VERIFY_WITH_TIMEOUT(process->canReadLine(), 30000);
            // Each helper answers first or second; anything else fails the round with the answer
            // shown.
            const QByteArray answer = process->readLine().trimmed();
            QVERIFY2(answer == "first" || answer == "second", answer.constData());
            if (answer == "first") {
                ++firsts;
                first = process.get();
            }
        }
        QVERIFY2(firsts == 1, qPrintable(QStringLiteral("round %1: %2 starts kept running").arg(round).arg(firsts)));
        // The losers end on their own; the winner keeps running.
        for (auto &process : processes) {
            if (process.get() != first)
                QTRY_COMPARE_WITH_TIMEOUT(process->state(), QProcess::NotRunning, 30000);
        }
        QByteArray toggles;
        // readAll drains the output on each poll, so the reads are added up until they hold one
        // toggle line per losing start, 5 here.
        QTRY_VERIFY_WITH_TIMEOUT((toggles += first->readAll()).count("toggle\n") == starts - 1, 30000);
        // Closing the winner's input is what lets it end.
        first->closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(first->state(), QProcess::NotRunning, 30000);
    }
}

// Only a real directory owned by the given user with mode 0700 is usable; every other row expects
// an empty string.
void TestShell::privateFolders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usable");
    QTest::newRow("own, 0700") << "private" << true;
    QTest::newRow("own, readable by the group") << "group" << false;
    QTest::newRow("own, open to all") << "shared" << false;
    QTest::newRow("another user's") << "foreign" << false;
    QTest::newRow("a link to a private folder") << "link" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("relative") << "relative" << false;
    QTest::newRow("unset") << "unset" << false;
}

void TestShell::privateFolders()
{
    QFETCH(QString, kind);
    QFETCH(bool, usable);
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("runtime"));
    uid_t owner = ::geteuid();
    const QByteArray name = QFile::encodeName(folder);
    // Each kind that needs a real folder is made 0700 and then given its own mode with chmod.
    const struct { const char *kind; mode_t mode; } folders[] = {
        {"private", 0700}, {"foreign", 0700}, {"group", 0750}, {"shared", 01777}};
    for (const auto &f : folders) {
        if (kind == QLatin1String(f.kind)) {
            QCOMPARE(::mkdir(name.constData(), 0700), 0);
            QCOMPARE(::chmod(name.constData(), f.mode), 0); // past the umask
        }
    }
    // The link points to a real folder made in the same temporary dir. A file, a relative name and
    // an empty string cover the other rejects.
    if (kind == QLatin1String("link"))
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("real"))) && QFile::link(dir.filePath(QStringLiteral("real")), folder));
    else if (kind == QLatin1String("file"))
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    else if (kind == QLatin1String("relative"))
        folder = QStringLiteral("runtime");
    else if (kind == QLatin1String("unset"))
        folder.clear();
    // Whoever the test runs as, the folder belongs to somebody else than
    // the user Tavlo asks for.
    if (kind == QLatin1String("foreign"))
        owner = ::geteuid() + 1;
    // A usable folder comes back through QDir::cleanPath; any reject gives an empty QString.
    QCOMPARE(SingleInstance::privateFolder(folder, owner), usable ? QDir::cleanPath(folder) : QString());
}

// A listener that is not of the expected user gets no request, and the
// start does not count it as a running Tavlo.
void TestShell::listenerOfAnotherUserIsNotAsked()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tavlo-test"));
    SingleInstance first(name);
    QVERIFY(first.claim());
    QSignalSpy toggles(&first, &SingleInstance::toggleRequested);

    // stranger expects a listener of another user id. The first instance runs as the current user,
    // so the stranger sends nothing, and qWait gives a toggle time to show up if one were sent.
    SingleInstance stranger(name, nullptr, ::geteuid() + 1);
    QVERIFY(!stranger.claim()); // the lock is held all the same
    QTest::qWait(100);
    QCOMPARE(toggles.count(), 0);
}

// A socket left by a Tavlo that was killed is no obstacle: the next start
// holds the lock, listens in its place and is found by the one after.
void TestShell::leftoverSocketIsReplaced()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("tavlo-test"));
    // The socket file is made directly with POSIX calls, so that a file exists at the name with no
    // listener behind it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(name);
    // The copy adds no ending null; the zeroed address{} supplies it as long as the name is
    // shorter than sun_path.
    memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    QCOMPARE(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(stale); // bound, never listened: nobody answers

    SingleInstance next(name);
    // The claim succeeds despite the leftover socket file, and the start after it is routed to
    // this instance.
    QVERIFY(next.claim());
    QSignalSpy toggles(&next, &SingleInstance::toggleRequested);
    SingleInstance later(name);
    QVERIFY(!later.claim());
    QTRY_COMPARE(toggles.count(), 1);
}

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, without a GUI application object.
QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
