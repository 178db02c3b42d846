/*
 * Checks that X11RunningApps turns the windows listed on an X server's root window into running
 * applications, matched against desktop entries in a temporary folder. FakeWindowManager opens its
 * own xcb connection and creates plain windows carrying a class, _NET_WM_PID and an optional
 * skip-taskbar state. After each open or close it rewrites _NET_CLIENT_LIST on the root window,
 * and the code under test must notice these property changes. Both tests need DISPLAY and skip
 * without it. launchAndQuit covers matching, activation policy and termination;
 * classNamedAfterMapping covers a class set after the window is already listed.
 */
#include "platform/linux/x11runningapps.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

// Plays the window manager on a private X server: makes client windows
// and keeps the root window's client list, as a window manager does.
class FakeWindowManager
{
public:
    // A null display name uses DISPLAY; the root is taken from the first screen in the setup.
    FakeWindowManager() : m_x(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    }
    ~FakeWindowManager() { xcb_disconnect(m_x); }

    bool ok() const { return !xcb_connection_has_error(m_x); }

    // Returns the new window's id. The window is created but never mapped, and WM_CLASS is set
    // only when instance is not null, so a window can start with no class at all.
    uint32_t open(const QByteArray &instance, const QByteArray &wmClass, uint32_t pid, bool skipTaskbar = false)
    {
        const uint32_t w = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!instance.isNull())
            setClass(w, instance, wmClass);
        // The pid is stored as a single 32-bit CARDINAL.
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (skipTaskbar) {
            const uint32_t state = atom("_NET_WM_STATE_SKIP_TASKBAR");
            xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
        }
        // The client list keeps creation order, and each open republishes the whole list.
        m_clients.append(w);
        publish();
        return w;
    }
    // What a program does when it names its window only after mapping it.
    void setClass(uint32_t w, const QByteArray &instance, const QByteArray &wmClass)
    {
        // WM_CLASS is the instance, then the class, each NUL-terminated: "editor" and "Editor"
        // give "editor\0Editor\0", 14 bytes.
        const QByteArray classes = instance + '\0' + wmClass + '\0';
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(classes.size()), classes.constData());
        // Flushed so the change reaches the server now rather than with a later request.
        xcb_flush(m_x);
    }
    void close(uint32_t w)
    {
        // Dropped from the list first, so the published list no longer names the destroyed window.
        m_clients.removeAll(w);
        xcb_destroy_window(m_x, w);
        publish();
    }

private:
    // Passing 0 for only_if_exists creates the atom when it is missing; a failed reply yields 0.
    uint32_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, uint16_t(strlen(name)), name), nullptr);
        const uint32_t a = reply ? reply->atom : 0;
        free(reply);
        return a;
    }
    // Replaces the whole root property, so an empty list publishes zero windows.
    void publish()
    {
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                            uint32_t(m_clients.size()), m_clients.constData());
        xcb_flush(m_x);
    }

    // Owned here and disconnected in the destructor.
    xcb_connection_t *m_x;
    uint32_t m_root;
    QList<uint32_t> m_clients;
};

class TestX11Apps : public QObject
{
    Q_OBJECT
private slots:
    void launchAndQuit();
    void classNamedAfterMapping();
};

void TestX11Apps::launchAndQuit()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server");
    FakeWindowManager wm;
    QVERIFY(wm.ok());

    QTemporaryDir apps;
    const auto entry = [&](const char *file, const QByteArray &text) {
        QFile f(apps.path() + u'/' + QLatin1String(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    entry("org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\n");
    // StartupWMClass=PlayerWindow ties the class PlayerWindow to this entry, although the instance
    // is "player-bin".
    entry("player.desktop", "[Desktop Entry]\nType=Application\nName=Player\nStartupWMClass=PlayerWindow\n");
    entry("tavlo.desktop", "[Desktop Entry]\nType=Application\nName=Tavlo\n");

    X11RunningApps running(DesktopEntries({apps.path()}, QStringLiteral("en_US")), QStringLiteral("tavlo"));
    QSignalSpy launched(&running, &RunningApps::launched);
    QSignalSpy terminated(&running, &RunningApps::terminated);

    const uint32_t editor = wm.open("editor", "Editor", 4001);
    // Waits for the first launch before the other windows appear.
    QVERIFY(launched.wait());
    // Same pid and class as the first window.
    wm.open("editor", "Editor", 4001); // a second window is no new launch
    const uint32_t player = wm.open("player-bin", "PlayerWindow", 4002);
    wm.open("xterm", "XTerm", 4003);           // no desktop entry
    wm.open("editor", "Editor", 4004, true);    // kept off the task bar
    // The test's own pid; its entry must carry ownBundleIdentifier.
    wm.open("tavlo", "tavlo", uint32_t(QCoreApplication::applicationPid()));
    // Six windows bring only five launches, because the second editor window adds none.
    QTRY_COMPARE(launched.count(), 5);

    const QList<RunningApplication> list = running.runningApplications();
    // Entries are read by position in the order the windows were opened.
    QCOMPARE(list[0].bundleIdentifier, std::optional<QString>("org.example.Editor"));
    QCOMPARE(list[0].localizedName, std::optional<QString>("Editor"));
    QCOMPARE(list[0].activationPolicy, int(RunningApplication::Regular));
    QCOMPARE(list[2].bundleIdentifier, std::optional<QString>("player"));
    QVERIFY(!list[3].bundleIdentifier);
    // The window kept off the task bar makes its application an Accessory.
    QCOMPARE(list[4].activationPolicy, int(RunningApplication::Accessory));
    QCOMPARE(list[5].bundleIdentifier, running.ownBundleIdentifier());

    // The editor keeps its other window; the player quits. Events come in
    // order, so the editor's change has been seen when the quit arrives.
    wm.close(editor);
    wm.close(player);
    // Two windows close but only the player terminates, since the editor still has a window.
    QVERIFY(terminated.wait());
    QCOMPARE(terminated.count(), 1);
    QCOMPARE(running.runningApplications().size(), 4);
}

void TestX11Apps::classNamedAfterMapping()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server");
    FakeWindowManager wm;
    QVERIFY(wm.ok());
    QTemporaryDir apps;
    QFile entry(apps.path() + QStringLiteral("/player.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Player\nStartupWMClass=PlayerWindow\n");
    entry.close();

    X11RunningApps running(DesktopEntries({apps.path()}, QStringLiteral("en_US")), QStringLiteral("tavlo"));
    QSignalSpy launched(&running, &RunningApps::launched);
    // Null byte arrays leave WM_CLASS unset, so the window is listed without a class.
    const uint32_t player = wm.open(QByteArray(), QByteArray(), 4101);
    QVERIFY(launched.wait());
    QCOMPARE(running.runningApplications().size(), 1);
    // Without a class no entry matches, yet the window still counts as a launch.
    QVERIFY(!running.runningApplications().first().bundleIdentifier);

    // The name comes a moment later; the client list stays as it was.
    launched.clear();
    // Only WM_CLASS changes, and _NET_CLIENT_LIST is not rewritten, so the code must watch the
    // window's own property.
    wm.setClass(player, "player-bin", "PlayerWindow");
    QVERIFY(launched.wait());
    QCOMPARE(running.runningApplications().first().bundleIdentifier, std::optional<QString>("player"));
    QCOMPARE(running.runningApplications().first().localizedName, std::optional<QString>("Player"));
}

// A non-GUI application object; X is reached through xcb directly.
QTEST_GUILESS_MAIN(TestX11Apps)
#include "tst_x11apps.moc"
