/*
 * Table-driven test of how the session kind and the startup plan are derived from four environment
 * values: the session type, the Wayland display, the X display and a platform named by the user.
 * Each row gives the expected kind, whether the program runs, the Qt platform the plan chooses
 * (empty when it chooses none) and, through the message check, whether a refusal is explained.
 */
#include "platform/linux/session.h"

#include <QTest>

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void kindAndPlan_data();
    void kindAndPlan();
};

// Registered as a metatype so SessionKind can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(SessionKind)

void TestSession::kindAndPlan_data()
{
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<SessionKind>("kind");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QByteArray>("platform");

    using K = SessionKind;
    QTest::newRow("x11 session") << QByteArray("x11") << QByteArray() << QByteArray(":0") << QByteArray() << K::X11
                                 << true << QByteArray("xcb");
    QTest::newRow("x11 without session type")
        << QByteArray() << QByteArray() << QByteArray(":1") << QByteArray() << K::X11 << true << QByteArray("xcb");
    QTest::newRow("wayland with xwayland") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0")
                                           << QByteArray() << K::WaylandWithX << true << QByteArray("xcb");
    QTest::newRow("wayland socket only, type unset")
        << QByteArray() << QByteArray("wayland-1") << QByteArray(":2") << QByteArray() << K::WaylandWithX << true
        << QByteArray("xcb");
    // The session type here is in mixed case with a trailing newline and is still taken as
    // Wayland; the X display then decides that XWayland is there.
    QTest::newRow("wayland type, socket unset")
        << QByteArray("Wayland\n") << QByteArray() << QByteArray(":0") << QByteArray() << K::WaylandWithX << true
        << QByteArray("xcb");
    // Wayland with no X display is the only kind that is refused here, unless the user has named a
    // platform.
    QTest::newRow("wayland without x") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray()
                                       << QByteArray() << K::WaylandOnly << false << QByteArray();
    QTest::newRow("wayland socket without x, type tty")
        << QByteArray("tty") << QByteArray("wayland-0") << QByteArray() << QByteArray() << K::WaylandOnly << false
        << QByteArray();
    QTest::newRow("console") << QByteArray("tty") << QByteArray() << QByteArray() << QByteArray() << K::None << false
                             << QByteArray();
    // A platform the user names is kept, whatever the session.
    QTest::newRow("offscreen in wayland only")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray() << QByteArray("offscreen")
        << K::WaylandOnly << true << QByteArray();
    QTest::newRow("explicit xcb in x11") << QByteArray("x11") << QByteArray() << QByteArray(":0")
                                         << QByteArray("xcb") << K::X11 << true << QByteArray();
}

void TestSession::kindAndPlan()
{
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, qpa);
    QFETCH(SessionKind, kind);
    QFETCH(bool, runs);
    QFETCH(QByteArray, platform);

    const SessionEnvironment env{sessionType, waylandDisplay, display, qpa};
    QCOMPARE(sessionKind(env), kind);
    const StartupPlan plan = planStartup(env);
    QCOMPARE(plan.run, runs);
    QCOMPARE(plan.qpaPlatform, platform);
    // Every refusal says why, in words naming what is missing.
    QCOMPARE(plan.message.isEmpty(), runs);
    if (kind == SessionKind::WaylandOnly && !runs) {
        // For a Wayland-only refusal the text must name both Wayland and XWayland.
        QVERIFY(plan.message.contains(QLatin1String("Wayland")));
        QVERIFY(plan.message.contains(QLatin1String("XWayland")));
    }
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
