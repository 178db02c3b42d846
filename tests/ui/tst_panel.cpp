// The panel as the user sees it: the real delegate on the simulated machine,
// drawn offscreen, clicked through its items.
#include "panelharness.h"
#include "bus/busmodels.h"
#include "bus/busservice.h"
#include "support/sessionbus.h"

#include <QApplication>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavloPlugin)

using namespace std::chrono_literals;

class TestPanel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensAsWindowWithoutTrayAt340By480();
    void headerAndSettingsKeepTheTab();
    void tabBarClicksSelectTabs();
    void everyTabShowsItsOwnView();
    void tabSwitchRefreshesTheNewTabsModels_data();
    void tabSwitchRefreshesTheNewTabsModels();
    void logoMeasuresAndColours();
    void loginSwitchFollowsThePlatform();
    void permissionsRecheckAndOpen();
    void permissionsReadAgainOnEveryOpeningAndModelChange();
    void demoSpeaksOfLinux();
    void openAndCloseRunTheHooks();
    void popoverKeepsTheKeyboardJustAfterOpening();
    void closingKeepsOnlyTheShownTab();
    void minimizedWindowCountsAsClosed();
    void cardOutlinesShowOnEveryEdge_data();
    void cardOutlinesShowOnEveryEdge();
    void scrollBarLiesBesideTheCards();
    void busNamesTheSettingsView();
    void settingsCalibrateEachDisplay();
    void settingsSayWhenTheFileWasSetAside();
    void wakingAndPluggingRecheckTheMonitors_data();
    void wakingAndPluggingRecheckTheMonitors();

private:
    QQuickItem *item(const QString &name) const { return m_panel->item(name); }
    QString text(const QString &name) const { return m_panel->text(name); }
    void click(const QString &name) { m_panel->click(name); }
    void save(const QString &file) { m_panel->save(file); }
    static QQuickItem *findItem(QQuickItem *root, const QString &name) { return PanelHarness::find(root, name); }

    std::unique_ptr<PanelHarness> m_panel;
    SimMachine *m_machine = nullptr;
    AppDelegate *m_delegate = nullptr;
};

void TestPanel::init()
{
    m_panel = std::make_unique<PanelHarness>();
    m_machine = m_panel->machine.get();
    QVERIFY(m_panel->start());
    m_delegate = m_panel->delegate.get();
}

void TestPanel::cleanup()
{
    m_panel.reset();
}

void TestPanel::opensAsWindowWithoutTrayAt340By480()
{
    PanelWindow *panel = m_delegate->popover();
    QVERIFY(panel->isShown());
    QCOMPARE(panel->mode(), PanelWindow::Mode::Window);
    QCOMPARE(panel->size(), QSize(340, 480));
    QCOMPARE(panel->rootObject()->size(), QSizeF(340, 480));
    // The panel keeps its size whatever it shows.
    click(QStringLiteral("settingsButton"));
    QCOMPARE(panel->rootObject()->size(), QSizeF(340, 480));
    const QImage shot = panel->grabWindow();
    QCOMPARE(shot.size(), QSize(340, 480) * panel->devicePixelRatio());
    // Dark whatever the system's appearance.
    QVERIFY(qGray(shot.pixel(5, shot.height() - 5)) < 60);
}

void TestPanel::headerAndSettingsKeepTheTab()
{
    QCOMPARE(text(QStringLiteral("title")), QStringLiteral("tavlo"));
    QVERIFY(item(QStringLiteral("logo"))->isVisible());
    click(QStringLiteral("tab_pocket"));
    click(QStringLiteral("settingsButton"));
    QCOMPARE(text(QStringLiteral("title")), QStringLiteral("settings"));
    QVERIFY(!item(QStringLiteral("tabBar"))->isVisible());
    QVERIFY(!item(QStringLiteral("logo"))->isVisible());
    QVERIFY(item(QStringLiteral("backButton"))->isVisible());
    save(QStringLiteral("panel-settings.png"));
    click(QStringLiteral("backButton"));
    QCOMPARE(text(QStringLiteral("title")), QStringLiteral("tavlo"));
    QVERIFY(item(QStringLiteral("tabBar"))->isVisible());
    QCOMPARE(m_delegate->contentState().activeTab(), TavloTab::Pocket);
}

void TestPanel::tabBarClicksSelectTabs()
{
    QCOMPARE(m_delegate->contentState().activeTab(), TavloTab::Sound);
    const QStringList ids{"screens", "desk", "pocket", "sound"};
    const TavloTab::Tab tabs[] = {TavloTab::Screens, TavloTab::Desk, TavloTab::Pocket, TavloTab::Sound};
    for (int i = 0; i < ids.size(); ++i) {
        click(QStringLiteral("tab_") + ids[i]);
        QCOMPARE(m_delegate->contentState().activeTab(), tabs[i]);
    }
    // The four tabs share the bar equally.
    const qreal w = item(QStringLiteral("tab_sound"))->width();
    for (const QString &id : ids)
        QCOMPARE(item(QStringLiteral("tab_") + id)->width(), w);
    QCOMPARE(qRound(w * 4 + 3 * 4), 340 - 28);
    save(QStringLiteral("panel-sound.png"));
}

// Through the tab bar, each tab shows the view its row of the tab table
// names, whatever order the tabs are clicked in.
void TestPanel::everyTabShowsItsOwnView()
{
    QQuickItem *content = item(QStringLiteral("content"));
    for (const TavloTab::Descriptor &tab : {TavloTab::table[3], TavloTab::table[1], TavloTab::table[0], TavloTab::table[2]}) {
        click(QStringLiteral("tab_") + QString::fromUtf16(tab.id));
        const auto *view = content->property("item").value<QQuickItem *>();
        QVERIFY(view);
        const QString type = QString::fromLatin1(view->metaObject()->className());
        QVERIFY2(type.startsWith(QString::fromUtf16(tab.view) + u'_'), qPrintable(type));
    }
}

void TestPanel::tabSwitchRefreshesTheNewTabsModels_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("same tab") << "tab_sound" << "tab_sound" << QStringList();
    QTest::newRow("pocket") << "tab_sound" << "tab_pocket" << QStringList();
    QTest::newRow("desk") << "tab_sound" << "tab_desk" << QStringList{"battery", "inputMute", "keepAwake.apps"};
    QTest::newRow("screens") << "tab_desk" << "tab_screens" << QStringList{"displays"};
    QTest::newRow("back to sound") << "tab_pocket" << "tab_sound" << QStringList{"audio"};
}

// Through the real tab bar and the shell's wiring: which models publish a
// refresh after a click on a tab, in which order.
void TestPanel::tabSwitchRefreshesTheNewTabsModels()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, calls);

    BatteryManager &battery = m_delegate->battery();
    click(from);
    QTRY_VERIFY(!battery.isRefreshing()); // a read the first click started is over
    QCoreApplication::processEvents();

    QStringList log;
    // The battery is read on its own thread: its refresh shows as the read
    // in flight when the next model publishes, or at the end.
    auto note = [&](const char *name) {
        if (battery.isRefreshing() && !log.contains(QStringLiteral("battery")))
            log << QStringLiteral("battery");
        log << QString::fromLatin1(name);
    };
    QList<QMetaObject::Connection> connections{
        connect(&m_delegate->audio(), &AudioOutputManager::outputsChanged, this, [&] { note("audio"); }),
        connect(&m_delegate->displayManager(), &DisplayManager::displaysChanged, this, [&] { note("displays"); }),
        connect(&m_delegate->inputMute(), &InputMuteManager::isSupportedChanged, this, [&] { note("inputMute"); }),
        connect(&m_delegate->keepAwake(), &KeepAwakeManager::availableAppsChanged, this,
                [&] { note("keepAwake.apps"); }),
    };
    const int readsBefore = m_machine->power.reads();
    click(to);
    for (const auto &c : connections)
        disconnect(c);
    QTRY_VERIFY(!battery.isRefreshing());
    if (m_machine->power.reads() != readsBefore && !log.contains(QStringLiteral("battery")))
        log << QStringLiteral("battery");
    QCOMPARE(log, calls);
}

void TestPanel::logoMeasuresAndColours()
{
    QQuickItem *logo = item(QStringLiteral("logo"));
    QCOMPARE(logo->width(), 22.0);
    const struct { const char *name; double value; } measures[] = {
        {"tileRadius", 6.16}, {"capsuleWidth", 13.64}, {"capsuleHeight", 6.6},
        {"highlightHeight", 2.64}, {"shadowRadius", 0.66}, {"shadowOffset", 0.44},
    };
    for (const auto &m : measures)
        QVERIFY2(qFuzzyCompare(logo->property(m.name).toDouble(), m.value), m.name);

    // Half blue, half red: sample the capsule left and right of its middle.
    // The logo paints on a later frame, so keep looking for a moment.
    const qreal dpr = m_delegate->popover()->devicePixelRatio();
    const QPointF centre = logo->mapToScene(QPointF(11, 11));
    QColor left, right;
    auto sample = [&] {
        const QImage shot = m_delegate->popover()->grabWindow();
        left = shot.pixelColor((centre + QPointF(-4, 1.5)).toPoint() * dpr);
        right = shot.pixelColor((centre + QPointF(4, 1.5)).toPoint() * dpr);
        return left.blue() > 150 && left.red() < 80 && right.red() > 150 && right.blue() < 100;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(sample(), qPrintable(left.name() + u' ' + right.name()), 3000);
}

void TestPanel::loginSwitchFollowsThePlatform()
{
    m_machine->logins.statusAfterRegister = LoginItemService::RequiresApproval;
    click(QStringLiteral("settingsButton"));
    QCOMPARE(text(QStringLiteral("loginStatus")), QStringLiteral("Starts only when you open it."));
    click(QStringLiteral("loginSwitch"));
    QCOMPARE(m_machine->logins.registerCalls, 1);
    QCOMPARE(item(QStringLiteral("loginSwitch"))->property("checked").toBool(), false);
    QCOMPARE(text(QStringLiteral("loginStatus")), QStringLiteral("Approve it in System Settings › Login Items."));

    m_machine->logins.statusAfterRegister = LoginItemService::Enabled;
    click(QStringLiteral("loginSwitch"));
    QCOMPARE(item(QStringLiteral("loginSwitch"))->property("checked").toBool(), true);
    QCOMPARE(text(QStringLiteral("loginStatus")), QStringLiteral("Opens automatically when you log in."));

    m_machine->logins.unregisterError = QStringLiteral("Permission denied");
    click(QStringLiteral("loginSwitch"));
    QCOMPARE(item(QStringLiteral("loginSwitch"))->property("checked").toBool(), true);
    QCOMPARE(text(QStringLiteral("loginStatus")), QStringLiteral("Couldn't update: Permission denied"));
    // Leaving and entering settings refreshes, and the failure text goes.
    click(QStringLiteral("backButton"));
    click(QStringLiteral("settingsButton"));
    QCOMPARE(text(QStringLiteral("loginStatus")), QStringLiteral("Opens automatically when you log in."));
}

void TestPanel::permissionsRecheckAndOpen()
{
    m_machine->perms.camera = false;
    m_machine->perms.accessibility = true;
    click(QStringLiteral("settingsButton"));
    QQuickItem *camera = item(QStringLiteral("cameraRow"));
    QQuickItem *access = item(QStringLiteral("accessibilityRow"));
    QVERIFY(!camera->property("granted").toBool());
    QVERIFY(access->property("granted").toBool());
    QVERIFY(findItem(camera, QStringLiteral("openButton"))->isVisible());
    QVERIFY(findItem(access, QStringLiteral("grantedText"))->isVisible());
    save(QStringLiteral("panel-permissions.png"));

    // "Open" hands the camera page to the workspace.
    QQuickItem *open = findItem(camera, QStringLiteral("openButton"));
    QTest::mouseClick(m_delegate->popover(), Qt::LeftButton, {},
                      open->mapToScene(QPointF(open->width() / 2, open->height() / 2)).toPoint());
    QCOMPARE(m_machine->work.opened.size(), 1);
    QCOMPARE(m_machine->work.opened.first().toString(),
             QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"));
    QVERIFY(!item(QStringLiteral("permissionHelp"))->isVisible());

    // A page that does not open leaves a hint instead.
    m_machine->work.opens = false;
    QTest::mouseClick(m_delegate->popover(), Qt::LeftButton, {},
                      open->mapToScene(QPointF(open->width() / 2, open->height() / 2)).toPoint());
    QVERIFY(item(QStringLiteral("permissionHelp"))->isVisible());

    // Granting shows only after Recheck (or the next drawing of the view).
    m_machine->perms.camera = true;
    m_machine->perms.accessibility = false;
    QVERIFY(!camera->property("granted").toBool());
    click(QStringLiteral("recheckButton"));
    QVERIFY(camera->property("granted").toBool());
    QVERIFY(!access->property("granted").toBool());
    QVERIFY(!item(QStringLiteral("permissionHelp"))->isVisible());
}

// The demo machine behind --simulate runs in front of Linux users: no word
// of another platform, and "Open" shows what this desktop does with it.
void TestPanel::demoSpeaksOfLinux()
{
    m_panel.reset();
    SimWorkspace desktop;
    desktop.opens = false; // a desktop without a camera settings page
    PanelHarness demo(PanelHarness::Texts::Linux);
    demo.machine->work.desktop = &desktop;
    QVERIFY(demo.start());

    const PlatformTexts &texts = demo.machine->texts();
    for (const QString &text : {texts.loginApprovalHint, texts.loginNotFoundHint, texts.cameraSettingsLink,
                                texts.accessibilitySettingsLink, texts.cameraHelp, texts.accessibilityHelp,
                                texts.accessibilityInstruction, texts.keyboardTapFailure, texts.cameraInstruction,
                                texts.yourComputer, texts.pasteHint}) {
        for (const char *foreign : {"Mac", "⌘", "System Settings", "x-apple", "/Applications"})
            QVERIFY2(!text.contains(QString::fromUtf8(foreign)), qPrintable(text));
    }

    demo.click(QStringLiteral("tab_desk"));
    QCOMPARE(demo.text(QStringLiteral("offStatus")), QStringLiteral("Off — your computer may sleep when idle."));
    demo.click(QStringLiteral("tab_pocket"));
    QCOMPARE(demo.text(QStringLiteral("pasteTooltip")), QStringLiteral("Paste from clipboard (Ctrl+V)"));

    demo.machine->perms.camera = false;
    demo.click(QStringLiteral("settingsButton"));
    QQuickItem *open = PanelHarness::find(demo.item(QStringLiteral("cameraRow")), QStringLiteral("openButton"));
    QVERIFY(open && open->isVisible());
    demo.clickItem(open);
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl(texts.cameraSettingsLink)});
    QVERIFY(demo.item(QStringLiteral("permissionHelp"))->isVisible());
    QCOMPARE(demo.text(QStringLiteral("permissionHelp")), texts.cameraHelp);
}

// The settings view stays shown while the panel is closed; what it shows
// must still be read again when the panel opens, and whenever a model the
// panel observes publishes a change.
void TestPanel::permissionsReadAgainOnEveryOpeningAndModelChange()
{
    m_machine->perms.camera = false;
    m_machine->perms.accessibility = true;
    click(QStringLiteral("settingsButton"));
    QQuickItem *camera = item(QStringLiteral("cameraRow"));
    QQuickItem *access = item(QStringLiteral("accessibilityRow"));
    QVERIFY(!camera->property("granted").toBool());

    m_delegate->togglePopover();
    QVERIFY(!m_delegate->popover()->isShown());
    m_machine->perms.camera = true;
    m_machine->perms.accessibility = false;
    m_delegate->togglePopover();
    QVERIFY(m_delegate->popover()->isShown());
    QCOMPARE(item(QStringLiteral("cameraRow")), camera); // the same view, not a new one
    QTRY_VERIFY(camera->property("granted").toBool());
    QVERIFY(!access->property("granted").toBool());

    // A model change while the panel is open: the sync switch of the displays.
    // (The opening's battery and DDC reads publish from their threads when
    // they end, so when the row reads again before that is not pinned here.)
    m_machine->perms.camera = false;
    m_delegate->displayManager().setSyncEnabled(!m_delegate->displayManager().syncEnabled());
    QTRY_VERIFY(!camera->property("granted").toBool());
}

void TestPanel::openAndCloseRunTheHooks()
{
    PanelWindow *panel = m_delegate->popover();
    QSignalSpy shown(panel, &PanelWindow::willShow);
    QSignalSpy closed(panel, &PanelWindow::didClose);
    m_delegate->togglePopover();
    QVERIFY(!panel->isShown());
    QCOMPARE(closed.count(), 1);

    // Opening re-reads the login item.
    m_machine->logins.statusValue = LoginItemService::Enabled;
    m_delegate->togglePopover();
    QVERIFY(panel->isShown());
    QCOMPARE(shown.count(), 1);
    QVERIFY(m_delegate->loginItem().enabled());

    // The window's close button hides the panel and keeps it for later.
    panel->close();
    QVERIFY(!panel->isShown());
    QCOMPARE(closed.count(), 2);
    m_delegate->togglePopover();
    QVERIFY(panel->isShown());
    QVERIFY(panel->rootObject());
}

// A popover closes when another window takes the keyboard, but not in its
// first moments, when a shell leaving its overview takes the keyboard back.
void TestPanel::popoverKeepsTheKeyboardJustAfterOpening()
{
    PanelWindow popover;
    popover.setMode(PanelWindow::Mode::Popover);
    QSignalSpy closed(&popover, &PanelWindow::didClose);
    const auto loseKeyboard = [&] {
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&popover, &out);
    };
    popover.showAt(QRect(40, 40, 340, 480));
    QVERIFY(popover.isVisible());
    loseKeyboard();
    QVERIFY(popover.isShown());
    QCOMPARE(closed.count(), 0);

    QTest::qWait(600);
    loseKeyboard();
    QVERIFY(!popover.isShown());
    QVERIFY(!popover.isVisible());
    QCOMPARE(closed.count(), 1);
}

// While the panel is open every tab shown stays built; a closed panel keeps
// the tab it shows, and the others are built afresh when shown again.
void TestPanel::closingKeepsOnlyTheShownTab()
{
    QQuickItem *content = item(QStringLiteral("content"));
    auto view = [&] { return content->property("item").value<QQuickItem *>(); };
    QHash<QString, QPointer<QQuickItem>> views;
    for (const char *id : {"screens", "desk", "pocket", "sound", "desk"}) {
        const QString name = QLatin1String(id);
        click(QStringLiteral("tab_") + name);
        if (views.contains(name))
            QCOMPARE(view(), views[name].get()); // kept while open
        views[name] = view();
    }
    m_delegate->togglePopover();
    QVERIFY(!m_delegate->popover()->isShown());
    for (const char *id : {"screens", "pocket", "sound"})
        QTRY_VERIFY2(views[QLatin1String(id)].isNull(), id);
    QVERIFY(views[QStringLiteral("desk")]);

    m_delegate->togglePopover();
    QVERIFY(m_delegate->popover()->isShown());
    QCOMPARE(view(), views[QStringLiteral("desk")].get());
    QVERIFY(view()->isVisible());
    click(QStringLiteral("tab_pocket"));
    QVERIFY(view());
    QVERIFY(QString::fromLatin1(view()->metaObject()->className()).startsWith(u"PocketTab_"));
    QVERIFY(view()->isVisible());
    QVERIFY(view()->height() > 0);
    QVERIFY(!views[QStringLiteral("desk")]->isVisible());
}

// Without a tray the panel is a window the user can minimize: that closes
// it (no live updates), a second start brings it back instead of hiding it,
// and so does the window manager, both as an opening.
void TestPanel::minimizedWindowCountsAsClosed()
{
    PanelWindow *panel = m_delegate->popover();
    DisplayManager &displays = m_delegate->displayManager();
    QCOMPARE(panel->mode(), PanelWindow::Mode::Window);
    QVERIFY(displays.liveUpdatesRunning());
    QSignalSpy shown(panel, &PanelWindow::willShow);
    QSignalSpy closed(panel, &PanelWindow::didClose);

    panel->showMinimized();
    QTRY_VERIFY(!panel->isShown());
    QVERIFY(!displays.liveUpdatesRunning());
    QCOMPARE(closed.count(), 1);

    m_delegate->togglePopover(); // what a second start asks for
    QVERIFY(panel->isShown());
    QVERIFY(!(panel->windowStates() & Qt::WindowMinimized));
    QVERIFY(displays.liveUpdatesRunning());
    QCOMPARE(shown.count(), 1);

    panel->showMinimized();
    QTRY_VERIFY(!displays.liveUpdatesRunning());
    panel->showNormal();
    QTRY_VERIFY(displays.liveUpdatesRunning());
    QCOMPARE(shown.count(), 2);
    QCOMPARE(closed.count(), 2);

    // Closing a window that was minimized closes it once.
    panel->showMinimized();
    QTRY_COMPARE(closed.count(), 3);
    panel->close();
    QVERIFY(!panel->isVisible());
    QCOMPARE(closed.count(), 3);
}

void TestPanel::cardOutlinesShowOnEveryEdge_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("sound") << "tab_sound";
    QTest::newRow("screens") << "tab_screens";
    QTest::newRow("desk") << "tab_desk";
    QTest::newRow("pocket") << "tab_pocket";
    QTest::newRow("settings") << "settingsButton";
}

namespace {

void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> *found)
{
    if (root->objectName() == name && root->isVisible())
        found->append(root);
    for (QQuickItem *child : root->childItems())
        collect(child, name, found);
}

int gray(const QImage &shot, QPointF at, qreal dpr)
{
    return qGray(shot.pixel((at * dpr).toPoint()));
}

} // namespace

// The outline straddles the card's edge. Whichever pixel next to the edge
// the renderer puts it on, it must be lighter than the card inside and the
// panel outside, on all four edges, and nothing may clip it.
void TestPanel::cardOutlinesShowOnEveryEdge()
{
    QFETCH(QString, button);
    click(button);
    PanelWindow *panel = m_delegate->popover();
    const qreal dpr = panel->devicePixelRatio();
    QQuickItem *scroll = item(QStringLiteral("contentScroll"));
    const QRectF viewport = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
    QList<QQuickItem *> outlines;
    collect(scroll, QStringLiteral("cardOutline"), &outlines);
    QVERIFY(!outlines.isEmpty());

    const QImage shot = panel->grabWindow();
    int edges = 0;
    for (QQuickItem *outline : std::as_const(outlines)) {
        QQuickItem *card = outline->parentItem();
        const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const QString where = button + u' ' + card->objectName();
        auto check = [&](const char *edge, QPointF onEdge, QPointF inward) {
            const int line = std::max(gray(shot, onEdge - inward * 0.5, dpr), gray(shot, onEdge + inward * 0.5, dpr));
            const int inside = gray(shot, onEdge + inward * 6, dpr);
            const int outside = gray(shot, onEdge - inward * 3, dpr);
            QVERIFY2(line >= std::max(inside, outside) + 6,
                     qPrintable(QStringLiteral("%1: no outline on the %2 edge (%3 between %4 inside and %5 outside)")
                                    .arg(where, QLatin1String(edge)).arg(line).arg(inside).arg(outside)));
            ++edges;
        };
        // Only what the scroll area shows; the middle of each edge, away from the corners.
        const qreal top = std::max(r.top(), viewport.top()), bottom = std::min(r.bottom(), viewport.bottom());
        if (bottom - top < 40)
            continue;
        const qreal midY = std::round((top + bottom) / 2);
        check("left", QPointF(r.left(), midY + 0.5), QPointF(1, 0));
        check("right", QPointF(r.right(), midY + 0.5), QPointF(-1, 0));
        if (r.top() >= viewport.top())
            check("top", QPointF(std::round(r.center().x()) + 0.5, r.top()), QPointF(0, 1));
        if (r.bottom() <= viewport.bottom())
            check("bottom", QPointF(std::round(r.center().x()) + 0.5, r.bottom()), QPointF(0, -1));
    }
    QVERIFY(edges >= 3);
    save(QStringLiteral("panel-outline-") + button + QStringLiteral(".png"));
}

// In the margin beside the scroll view: over a card it hid its right outline.
void TestPanel::scrollBarLiesBesideTheCards()
{
    click(QStringLiteral("tab_desk"));
    QQuickItem *bar = item(QStringLiteral("scrollIndicator"));
    QVERIFY(bar->isVisible());
    const QRectF place = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    QVERIFY(QRectF(0, 0, 340, 480).contains(place));
    QList<QQuickItem *> outlines;
    collect(item(QStringLiteral("contentScroll")), QStringLiteral("cardOutline"), &outlines);
    QVERIFY(!outlines.isEmpty());
    for (QQuickItem *outline : std::as_const(outlines)) {
        const QRectF card = outline->mapRectToScene(QRectF(0, 0, outline->width(), outline->height()));
        QVERIFY2(place.left() >= card.right() + 2, qPrintable(outline->parentItem()->objectName()));
    }
    save(QStringLiteral("panel-scroll-bar.png"));
}

// `tavlo show` and the Panel interface say "settings" while the settings
// view shows, and a tab asked for leaves it.
void TestPanel::busNamesTheSettingsView()
{
    SessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    const QString serviceName = QStringLiteral("panel-service"), clientName = QStringLiteral("panel-client");
    {
        BusService service(QDBusConnection::connectToBus(bus.address(), serviceName), m_delegate->busModels());
        QVERIFY(service.publish());
        QDBusConnection client = QDBusConnection::connectToBus(bus.address(), clientName);
        const auto call = [&](const QString &method, const QString &tab) {
            QDBusMessage message = QDBusMessage::createMethodCall(BusService::serviceName, BusService::objectPath,
                                                                  QStringLiteral("com.tavlo.Tavlo.Panel"), method);
            message << tab;
            // The service answers in this process: the event loop turns meanwhile.
            QDBusPendingCallWatcher watcher(client.asyncCall(message));
            if (!QTest::qWaitFor([&] { return watcher.isFinished(); }))
                return QStringLiteral("(no answer)");
            const QVariant state = watcher.reply().arguments().value(0);
            return qdbus_cast<QVariantMap>(state).value(QStringLiteral("Tab")).toString();
        };
        ContentState &panel = m_delegate->contentState();
        QCOMPARE(call(QStringLiteral("Show"), QString()), QStringLiteral("sound"));
        panel.openSettings();
        QCOMPARE(call(QStringLiteral("Show"), QString()), QStringLiteral("settings"));
        // The tab shown is not the one asked for: Toggle shows it.
        QCOMPARE(call(QStringLiteral("Toggle"), QStringLiteral("sound")), QStringLiteral("sound"));
        QVERIFY(!panel.showSettings());
        QVERIFY(m_delegate->popover()->isShown());
        panel.openSettings();
        QCOMPARE(call(QStringLiteral("Show"), QStringLiteral("desk")), QStringLiteral("desk"));
        QVERIFY(!panel.showSettings());
    }
    QDBusConnection::disconnectFromBus(clientName);
    QDBusConnection::disconnectFromBus(serviceName);
}

// One row per display with the range its shared level runs over: dragged,
// stepped with the keys, reset.
void TestPanel::settingsCalibrateEachDisplay()
{
    m_machine->addDemoHardware();
    DisplayManager &displays = m_delegate->displayManager();
    displays.refresh();
    click(QStringLiteral("settingsButton"));
    QQuickItem *dell = item(QStringLiteral("calibrationRow1"));
    QCOMPARE(findItem(dell, QStringLiteral("calibrationName"))->property("text").toString(),
             QStringLiteral("DELL U2723QE"));
    QCOMPARE(findItem(dell, QStringLiteral("rangeText"))->property("text").toString(), QStringLiteral("0–100%"));
    QVERIFY(!findItem(dell, QStringLiteral("resetCalibration"))->isVisible());

    // A press at the range's 30 % takes the low knob there.
    QQuickItem *range = findItem(dell, QStringLiteral("calibrationRange"));
    const qreal knob = 14;
    const QPointF at = range->mapToScene(QPointF(knob / 2 + (range->width() - knob) * 0.3, range->height() / 2));
    QTest::mouseClick(m_delegate->popover(), Qt::LeftButton, {}, at.toPoint());
    const Calibration set = displays.calibrations().value(QStringLiteral("DELL U2723QE"));
    QVERIFY2(std::abs(set.low - 30) <= 1 && set.high == 100, qPrintable(QString::number(set.low)));
    QCOMPARE(findItem(dell, QStringLiteral("rangeText"))->property("text").toString(),
             QStringLiteral("%1–100%").arg(set.low));
    // The high knob, from the keyboard: a tenth down.
    QQuickItem *high = findItem(dell, QStringLiteral("highAccess"));
    high->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_delegate->popover(), Qt::Key_PageDown);
    QCOMPARE(displays.calibrations().value(QStringLiteral("DELL U2723QE")).high, 90);
    // Home takes it as low as the other knob lets it.
    QTest::keyClick(m_delegate->popover(), Qt::Key_Home);
    QCOMPARE(displays.calibrations().value(QStringLiteral("DELL U2723QE")).high, set.low + 1);
    save(QStringLiteral("settings-displays.png"));

    QQuickItem *reset = findItem(dell, QStringLiteral("resetCalibration"));
    QVERIFY(reset->isVisible());
    m_panel->clickItem(reset);
    QVERIFY(displays.calibrations().isEmpty());
    QVERIFY(!reset->isVisible());
    // The other displays were never touched.
    QCOMPARE(findItem(item(QStringLiteral("calibrationRow0")), QStringLiteral("rangeText"))->property("text").toString(),
             QStringLiteral("0–100%"));
}

void TestPanel::settingsSayWhenTheFileWasSetAside()
{
    click(QStringLiteral("settingsButton"));
    QVERIFY(!item(QStringLiteral("settingsNoteCard"))->isVisible());
    const QString note = QStringLiteral("Your saved settings could not be read. <b>Tavlo</b> set them aside.");
    m_delegate->contentState().setSettingsNote(note);
    QVERIFY(item(QStringLiteral("settingsNoteCard"))->isVisible());
    QCOMPARE(text(QStringLiteral("settingsNote")), note);
    QCOMPARE(item(QStringLiteral("settingsNote"))->property("textFormat").toInt(), int(Qt::PlainText));
    save(QStringLiteral("settings-note.png"));
}

// A resume, a screen saver going off, a monitor plugged in: a monitor that
// came back at another level is set back to Tavlo's, with the panel open or
// closed.
void TestPanel::wakingAndPluggingRecheckTheMonitors_data()
{
    QTest::addColumn<bool>("plugged"); // else woken
    QTest::addColumn<bool>("panelOpen");
    QTest::newRow("woken, panel closed") << false << false;
    QTest::newRow("plugged in, panel closed") << true << false;
    QTest::newRow("plugged in, panel open") << true << true;
}

void TestPanel::wakingAndPluggingRecheckTheMonitors()
{
    QFETCH(bool, plugged);
    QFETCH(bool, panelOpen);
    m_machine->addDemoHardware();
    DisplayManager &displays = m_delegate->displayManager();
    displays.refresh();
    displays.waitForDDC();
    displays.setBrightness(0.7, 2);
    displays.waitForDDC();
    if (!panelOpen)
        m_delegate->popover()->performClose();
    QCOMPARE(displays.liveUpdatesRunning(), panelOpen);
    SimMonitor &dell = *m_machine->displays.find(2)->monitor;
    dell.setLuminance(100, 100);
    if (plugged)
        emit m_machine->displayCount.reconfigured();
    else
        m_machine->session.wake();
    m_machine->manualClock.advance(2s);
    displays.waitForDDC();
    QCOMPARE(dell.luminance(), uint16_t(70));
}

PANEL_TEST_MAIN(TestPanel)

#include "tst_panel.moc"
