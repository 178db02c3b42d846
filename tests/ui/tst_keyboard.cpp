// The panel from the keyboard, the pointer and a screen reader's side, on
// the demo machine, drawn offscreen: which control a key sequence focuses
// and what it changes, hover and pressed feedback, tooltips, where each tab
// is scrolled, and the names, roles and values screen readers read.
#include "panelharness.h"

#include <QAccessible>
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

// Runs each test slot against a fresh PanelHarness built in init(), on the demo hardware, and
// shows and activates it through start(); cleanup() destroys it so no window or model state
// reaches the next slot. Tests find controls by objectName path with item() and drive them by key
// sequence strings (press), by pointer moves or through the accessibility interfaces. They then
// check three things: which item holds active focus, a model value read by a probe key, and pixels
// compared between window grabs taken before and after. Anything that changes the simulated
// machine must happen between init() and start(), because start() builds the panel from it.
// Q_IMPORT_QML_PLUGIN links the static TavloPlugin QML module so its types can be created.
Q_IMPORT_QML_PLUGIN(TavloPlugin)

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    // Creates the harness and adds demo hardware without starting it, so a test can still edit the
    // simulated devices before calling start().
    void init();
    // Resetting the pointer destroys the harness, and with it the window and models, so nothing
    // carries into the next test.
    void cleanup() { m_panel.reset(); }
    void opensWithFocusOnTheSelectedTab();
    void keysMoveFocusAndChangeModels_data();
    void keysMoveFocusAndChangeModels();
    void focusRingShowsOnlyForTheKeyboard();
    void ringWaitsForAKeyAfterAKeyClosedThePanel();
    void focusRingClearsItsNeighbourAndShowsOnBlue_data();
    void focusRingClearsItsNeighbourAndShowsOnBlue();
    void syncRefusesTheTicksToTheKeyboard();
    void clearLeavesTheFocusOnPaste();
    void escapeGoesBackOneLevel();
    void focusMovedByKeysScrollsIntoView();
    void hoverAndPressShow_data();
    void hoverAndPressShow();
    void hoverShowsOnFills_data();
    void hoverShowsOnFills();
    void iconButtonsAndCutNamesHaveTooltips();
    void tooltipsLeaveControlsUncovered_data();
    void tooltipsLeaveControlsUncovered();
    void eachTabKeepsItsOwnScrollPosition();
    void syncOutcomeScrollsIntoView();
    void screenReadersReadRolesNamesAndValues_data();
    void screenReadersReadRolesNamesAndValues();
    void screenReaderSetsASlidersValue();

private:
    // Returns false if the harness fails to start or the window does not become active within
    // QTest's timeout; keyboard tests need an active window to receive key events.
    bool start();
    // A name, or names along the way down ("outputRow2/slider").
    QQuickItem *item(const QString &path) const
    {
        // Lookups only work after start(), because the search begins at the window's root object.
        QQuickItem *found = m_panel->window()->rootObject();
        for (const QString &name : path.split(u'/')) {
            // Each path segment is searched under the previous match, so "outputRow2/slider" finds
            // the slider inside outputRow2 rather than the first slider in the tree.
            found = PanelHarness::find(found, name);
            if (!found)
                qFatal("no item %s", qPrintable(path));
        }
        return found;
    }
    // May return null when nothing in the window has active focus.
    QQuickItem *focused() const { return m_panel->window()->activeFocusItem(); }
    // The named control or the part of it that takes the focus has it.
    bool hasFocus(const QString &name) const
    {
        QQuickItem *control = item(name);
        // The null check comes first so a window with no focused item reads as false and is never
        // compared with the control.
        return focused() && (focused() == control || control->isAncestorOf(focused()));
    }
    QString focusedName() const
    {
        // Climbs from the focused item through its parents to the first one with an objectName, so
        // an unnamed inner part reports its named control; "(none)" also covers the case where
        // nothing has focus. Used for failure messages and for the list of Tab stops.
        for (QQuickItem *i = focused(); i; i = i->parentItem()) {
            if (!i->objectName().isEmpty())
                return i->objectName();
        }
        return QStringLiteral("(none)");
    }
    void press(const QString &keys);
    QVariant probe(const QString &what) const;
    // Looked up by name on every call, so it always refers to the current window's scroll view.
    QQuickItem *scroll() const { return item(QStringLiteral("contentScroll")); }
    // Where a control is in the scroll view's own coordinates.
    QRectF inView(QQuickItem *control) const
    {
        // A control counts as fully visible when this rect has top ≥ 0 and bottom ≤
        // scroll()->height(); the tests below check exactly that.
        return control->mapRectToItem(scroll(), QRectF(0, 0, control->width(), control->height()));
    }
    QImage grab() const { return m_panel->window()->grabWindow(); }
    QColor pixel(const QImage &shot, QPointF at) const
    {
        // Scene coordinates are in points while the grabbed image is in device pixels, so the
        // point is scaled first: at a ratio of 2, (10.5, 20) becomes pixel (21, 40).
        return shot.pixelColor((at * m_panel->window()->devicePixelRatio()).toPoint());
    }
    // Some focus ring is drawn.
    bool ringShown() const
    {
        // std::function lets the lambda call itself; any_of stops the depth-first walk at the
        // first visible item named focusRing.
        std::function<bool(QQuickItem *)> walk = [&](QQuickItem *i) {
            if (i->objectName() == u"focusRing" && i->isVisible())
                return true;
            const QList<QQuickItem *> children = i->childItems();
            return std::any_of(children.cbegin(), children.cend(), walk);
        };
        return walk(m_panel->window()->rootObject());
    }
    void addDemoPocketItems()
    {
        // The following check expects the pocket to hold exactly two items afterwards, so it
        // should be empty before this call.
        m_panel->delegate->pocket().add(m_panel->machine->demoPocketItems());
        // QTRY_COMPARE polls the event loop, so items that arrive after add() returns still
        // satisfy it.
        QTRY_COMPARE(m_panel->delegate->pocket().items().size(), 2);
    }

    // Owned here; created in init() and destroyed in cleanup().
    std::unique_ptr<PanelHarness> m_panel;
};

void TestKeyboard::init()
{
    m_panel = std::make_unique<PanelHarness>();
    // Done before start() so the panel is built with the demo devices already present.
    m_panel->machine->addDemoHardware();
}

bool TestKeyboard::start()
{
    if (!m_panel->start())
        return false;
    m_panel->window()->requestActivate();
    // A failed activation makes start() return false, which every test checks with QVERIFY.
    return QTest::qWaitForWindowActive(m_panel->window());
}

// Key combinations as QKeySequence writes them, separated by spaces.
void TestKeyboard::press(const QString &keys)
{
    // SkipEmptyParts makes repeated spaces harmless, so strings built with QString("
    // Tab").repeated(n) split cleanly; "Ctrl+3 Tab Tab" becomes three separate sequences.
    for (const QString &key : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeySequence sequence = QKeySequence::fromString(key);
        // A token QKeySequence cannot parse becomes an empty sequence; QVERIFY2 then marks the
        // test failed and returns from this helper with the token as the message.
        QVERIFY2(!sequence.isEmpty(), qPrintable(key));
        QTest::keySequence(m_panel->window(), sequence);
        // Processing events after each key lets focus moves and bindings settle before the next
        // key is sent.
        QCoreApplication::processEvents();
    }
}

QVariant TestKeyboard::probe(const QString &what) const
{
    AppDelegate &d = *m_panel->delegate;
    // An empty key yields an invalid QVariant rather than reading any model.
    if (what.isEmpty())
        return {};
    if (what == u"activeTab")
        return int(d.contentState().activeTab());
    if (what == u"showSettings")
        return d.contentState().showSettings();
    if (what == u"systemVolume")
        return d.audio().systemVolume();
    if (what.startsWith(u"volume:"))
        return d.audio().volumes().value(what.mid(7));
    if (what.startsWith(u"ticked:"))
        return d.audio().selected().contains(what.mid(7));
    if (what == u"keepAwake")
        return int(d.keepAwake().mode());
    if (what == u"keepAwakeScope")
        return int(d.keepAwake().scope());
    if (what == u"triggerACPower")
        return d.keepAwake().triggerACPower();
    if (what == u"syncDisplays")
        return d.displayManager().syncEnabled();
    if (what == u"locked")
        return d.keyboardLock().isLocked();
    // An unknown key aborts the run, so a misspelt probe in a data row cannot pass silently.
    qFatal("no probe %s", qPrintable(what));
}

void TestKeyboard::opensWithFocusOnTheSelectedTab()
{
    QVERIFY(start());
    // Opening the panel puts focus on the selected tab, which is Sound at the start.
    QVERIFY2(hasFocus(QStringLiteral("tab_sound")), qPrintable(focusedName()));
    // Closing on another tab and opening again: the focus is on that tab.
    press(QStringLiteral("Ctrl+4"));
    // Ctrl+4 selected Pocket before the close, so the reopened panel is expected to focus
    // tab_pocket.
    m_panel->delegate->popover()->performClose();
    m_panel->delegate->togglePopover();
    // Reopening is polled because the window may become visible only after later events.
    QTRY_VERIFY(m_panel->window()->isVisible());
    QVERIFY2(hasFocus(QStringLiteral("tab_pocket")), qPrintable(focusedName()));
}

void TestKeyboard::keysMoveFocusAndChangeModels_data()
{
    // Each row gives the keys to press, starting from focus on tab_sound; the control expected to
    // hold focus afterwards (empty skips that check); a probe key; and the value that probe must
    // return.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QVariant>("expected");

    // Stored as int so the QVariant in each row matches the int returned by probe("activeTab").
    const int sound = TavloTab::Sound, screens = TavloTab::Screens, desk = TavloTab::Desk, pocket = TavloTab::Pocket;
    // The tab bar.
    QTest::newRow("ctrl+tab") << "Ctrl+Tab" << "tab_screens" << "activeTab" << QVariant(screens);
    // Ctrl+4 reaches Pocket, the last tab, and Ctrl+Tab from there wraps around to Sound.
    QTest::newRow("ctrl+tab wraps") << "Ctrl+4 Ctrl+Tab" << "tab_sound" << "activeTab" << QVariant(sound);
    QTest::newRow("ctrl+shift+tab") << "Ctrl+Shift+Tab" << "tab_pocket" << "activeTab" << QVariant(pocket);
    QTest::newRow("ctrl+shift+backtab") << "Ctrl+Shift+Backtab" << "tab_pocket" << "activeTab" << QVariant(pocket);
    QTest::newRow("ctrl+3") << "Ctrl+3" << "tab_desk" << "activeTab" << QVariant(desk);
    QTest::newRow("right") << "Right" << "tab_screens" << "activeTab" << QVariant(screens);
    // Left from the first tab wraps around to the last one, while the keep-awake picker rows below
    // show Left stopping at the first choice.
    QTest::newRow("left wraps") << "Left" << "tab_pocket" << "activeTab" << QVariant(pocket);
    // Tab walks focus along the tabs one by one without changing activeTab; Space then selects the
    // focused tab.
    QTest::newRow("tab moves without selecting") << "Tab Tab" << "tab_desk" << "activeTab" << QVariant(sound);
    QTest::newRow("space selects") << "Tab Tab Space" << "tab_desk" << "activeTab" << QVariant(desk);
    QTest::newRow("ctrl+tab from the content") << "Ctrl+2 Tab Tab Tab Ctrl+Tab" << "tab_desk" << "activeTab" << QVariant(desk);
    // The header.
    QTest::newRow("shift+tab to settings") << "Shift+Tab" << "settingsButton" << "showSettings" << QVariant(false);
    QTest::newRow("return opens settings") << "Shift+Tab Return" << "backButton" << "showSettings" << QVariant(true);
    QTest::newRow("settings and back") << "Shift+Tab Return Space" << "settingsButton" << "showSettings" << QVariant(false);
    // With settings open, Ctrl+Tab changes neither the tab nor the focus.
    QTest::newRow("no tab switch in settings") << "Shift+Tab Return Ctrl+Tab" << "backButton" << "activeTab" << QVariant(sound);
    // Ctrl+1..4 name a tab: they leave the settings view for it.
    QTest::newRow("ctrl+3 from settings") << "Shift+Tab Return Ctrl+3" << "tab_desk" << "activeTab" << QVariant(desk);
    QTest::newRow("ctrl+1 from settings") << "Shift+Tab Return Ctrl+1" << "tab_sound" << "showSettings" << QVariant(false);
    // Sliders: hundredths, tenths and the ends.
    QTest::newRow("slider right") << "Tab Tab Tab Tab Right" << "systemSlider" << "systemVolume" << QVariant(0.63);
    QTest::newRow("slider down") << "Tab Tab Tab Tab Down Down" << "systemSlider" << "systemVolume" << QVariant(0.60);
    QTest::newRow("slider page up") << "Tab Tab Tab Tab PgUp" << "systemSlider" << "systemVolume" << QVariant(0.72);
    QTest::newRow("slider page down") << "Tab Tab Tab Tab PgDown" << "systemSlider" << "systemVolume" << QVariant(0.52);
    QTest::newRow("slider end") << "Tab Tab Tab Tab End" << "systemSlider" << "systemVolume" << QVariant(1.0);
    QTest::newRow("slider home") << "Tab Tab Tab Tab Home" << "systemSlider" << "systemVolume" << QVariant(0.0);
    // End then Right stays at 1.0, so stepping past the top does not leave the 0..1 range.
    QTest::newRow("slider past the end") << "Tab Tab Tab Tab End Right" << "systemSlider" << "systemVolume" << QVariant(1.0);
    // Going to Pocket and back to Sound by keys leaves focus on tab_sound. Each output row takes
    // two Tab stops, tick then slider, so the tenth Tab lands on row 2's slider, and Left takes
    // Kitchen from 0.30 to 0.29.
    QTest::newRow("kitchen slider") << "Ctrl+Shift+Tab Ctrl+Tab" + QString(" Tab").repeated(10) + " Left"
                                    << "outputRow2" << "volume:bluez.kitchen" << QVariant(0.29);
    // Ticks and switches.
    QTest::newRow("tick") << "Tab Tab Tab Tab Tab Space" << "outputRow0" << "ticked:builtin.speakers" << QVariant(true);
    // Space ticks the row and Return unticks it again, so both keys toggle the tick.
    QTest::newRow("tick twice") << "Tab Tab Tab Tab Tab Space Return" << "outputRow0" << "ticked:builtin.speakers"
                                << QVariant(false);
    QTest::newRow("sync displays") << "Ctrl+2" + QString(" Tab").repeated(7) + " Space" << "syncSwitch"
                                   << "syncDisplays" << QVariant(true);
    // The keep-awake picker: one stop, arrows choose; the scope menu on the title row comes first.
    QTest::newRow("picker") << "Ctrl+3 Tab Tab Tab" << "mode_Off" << "keepAwake" << QVariant(int(KeepAwakeMode::Off));
    // The arrows move the selection within the picker, and the focus follows the chosen mode.
    QTest::newRow("picker right") << "Ctrl+3 Tab Tab Tab Right" << "mode_30m" << "keepAwake"
                                  << QVariant(int(KeepAwakeMode::ThirtyMinutes));
    QTest::newRow("picker end") << "Ctrl+3 Tab Tab Tab End" << "mode_∞" << "keepAwake"
                                << QVariant(int(KeepAwakeMode::Indefinite));
    QTest::newRow("picker left at the start") << "Ctrl+3 Tab Tab Tab Left" << "mode_Off" << "keepAwake"
                                              << QVariant(int(KeepAwakeMode::Off));
    // After Right, two Tabs leave the picker for triggerDisplay, so the whole picker counts as one
    // Tab stop.
    QTest::newRow("picker is one stop") << "Ctrl+3 Tab Tab Tab Right Tab Tab" << "triggerDisplay" << "keepAwake"
                                        << QVariant(int(KeepAwakeMode::ThirtyMinutes));
    // Shift+Tab comes back to the chosen mode, mode_∞, not to the first one.
    QTest::newRow("back into the picker") << "Ctrl+3 Tab Tab Tab End Tab Shift+Tab" << "mode_∞" << "keepAwake"
                                          << QVariant(int(KeepAwakeMode::Indefinite));
    // The scope menu opens below its button, and a choice gives the focus back to it.
    QTest::newRow("scope menu") << "Ctrl+3 Tab Tab Space Tab Tab Space" << "scopeButton" << "keepAwakeScope"
                                << QVariant(int(KeepAwakeScope::System));
    QTest::newRow("power switch") << "Ctrl+3" + QString(" Tab").repeated(6) + " Space" << "triggerPower"
                                  << "triggerACPower" << QVariant(true);
    QTest::newRow("to the lock") << "Ctrl+3" + QString(" Tab").repeated(8) << "lockButton" << "locked" << QVariant(false);
    // The floating unlock button takes the focus.
    QTest::newRow("lock keyboard") << "Ctrl+3" + QString(" Tab").repeated(8) + " Return" << "" << "locked"
                                   << QVariant(true);
}

void TestKeyboard::keysMoveFocusAndChangeModels()
{
    QFETCH(QString, keys);
    QFETCH(QString, focus);
    QFETCH(QString, probe);
    QFETCH(QVariant, expected);

    QVERIFY(start());
    // Every row's key sequence is counted from this starting focus.
    QVERIFY(hasFocus(QStringLiteral("tab_sound")));
    press(keys);
    if (!focus.isEmpty())
        QVERIFY2(hasFocus(focus), qPrintable(QStringLiteral("focus is on %1").arg(focusedName())));
    const QVariant actual = TestKeyboard::probe(probe);
    // Volumes are compared within 0.001 because stepped values are floating-point sums: 0.62 +
    // 0.01 need not equal 0.63 exactly. Every other type must match exactly, which is why probe
    // returns ints for enums.
    if (expected.typeId() == QMetaType::Double)
        QVERIFY2(qAbs(actual.toDouble() - expected.toDouble()) < 0.001, qPrintable(actual.toString()));
    else
        QCOMPARE(actual, expected);
}

void TestKeyboard::focusRingShowsOnlyForTheKeyboard()
{
    QVERIFY(start());
    QQuickItem *tab = item(QStringLiteral("tab_screens"));
    // Three points above the top edge of tab_screens, halfway across, where a ring drawn around
    // the tab would show.
    const QPointF corner = tab->mapToScene(QPointF(tab->width() / 2, -3));
    auto ringAt = [&] {
        const QImage shot = grab();
        const QColor c = shot.pixelColor((corner * m_panel->window()->devicePixelRatio()).toPoint());
        // A pixel with all channels above 200, near white, counts as the ring being drawn.
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    };
    // Opening puts the focus on the selected tab without drawing a ring.
    QVERIFY(!ringAt());
    press(QStringLiteral("Tab"));
    QVERIFY(hasFocus(QStringLiteral("tab_screens")));
    QVERIFY(ringAt());
    // A click hides it; the next key brings it back.
    QTest::mouseClick(m_panel->window(), Qt::LeftButton, {}, QPoint(5, 470));
    QVERIFY(!ringAt());
    // Moving focus away and back with keys puts focus on tab_screens again through the keyboard,
    // so the ring is expected to return.
    press(QStringLiteral("Shift+Tab Tab"));
    QVERIFY(ringAt());
}

void TestKeyboard::ringWaitsForAKeyAfterAKeyClosedThePanel()
{
    QVERIFY(start());
    // As under a tray icon, where Escape closes the panel.
    m_panel->window()->setMode(PanelWindow::Mode::Popover);
    QVERIFY(QTest::qWaitForWindowActive(m_panel->window()));
    press(QStringLiteral("Tab"));
    QVERIFY(ringShown());
    press(QStringLiteral("Escape"));
    QTRY_VERIFY(!m_panel->window()->isVisible());
    // A click on the tray icon opens it: no press reaches the panel itself.
    m_panel->delegate->togglePopover();
    QTRY_VERIFY(m_panel->window()->isVisible());
    // The focus comes back to the selected tab on reopening, but no ring is drawn until a key is
    // pressed in this opening.
    QVERIFY(hasFocus(QStringLiteral("tab_sound")));
    QVERIFY(!ringShown());
    press(QStringLiteral("Tab"));
    QVERIFY(ringShown());
}

void TestKeyboard::focusRingClearsItsNeighbourAndShowsOnBlue_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("neighbour");
    // The selected tab is filled blue; the one beside it is 4 points away.
    QTest::newRow("selected tab") << "Tab Shift+Tab" << "tab_sound" << "tab_screens";
    QTest::newRow("other tab") << "Tab" << "tab_screens" << "tab_desk";
}

// The ring stops a point short of the next tab, and beside a blue fill it is
// light, not the fill's blue.
void TestKeyboard::focusRingClearsItsNeighbourAndShowsOnBlue()
{
    QFETCH(QString, keys);
    QFETCH(QString, control);
    QFETCH(QString, neighbour);
    QVERIFY(start());
    // Grabbed before any key, so it is the reference image without a ring.
    const QImage rest = grab();
    press(keys);
    QVERIFY(hasFocus(control));
    const QImage ringed = grab();
    m_panel->save(QStringLiteral("focus-ring-%1.png").arg(control));
    QQuickItem *tab = item(control);
    QQuickItem *next = item(neighbour);
    const qreal middle = tab->height() / 2;
    // The column of pixels just left of the neighbour is as it was.
    const QPointF gap = next->mapToScene(QPointF(-1, middle));
    // An unchanged pixel one point left of the neighbour shows the ring ends before the 4-point
    // gap closes.
    QCOMPARE(pixel(ringed, gap), pixel(rest, gap));
    // The ring itself, two points right of the tab.
    const QColor ring = pixel(ringed, tab->mapToScene(QPointF(tab->width() + 1.5, middle)));
    // Sampled 1.5 points past the tab's right edge, inside the gap, where the ring is expected to
    // be near white.
    QVERIFY2(ring.red() > 200 && ring.green() > 200 && ring.blue() > 200, qPrintable(ring.name()));
    // And the fill beside it, blue on the selected tab.
    const QColor fill = pixel(ringed, tab->mapToScene(QPointF(tab->width() - 3, middle)));
    // Sampled three points inside the tab. The red channels of ring and fill must differ by more
    // than 100 only on tab_sound, the blue selected tab; for other tabs the second condition
    // already passes.
    QVERIFY2(qAbs(ring.red() - fill.red()) > 100 || control != u"tab_sound", qPrintable(fill.name()));
}

void TestKeyboard::syncRefusesTheTicksToTheKeyboard()
{
    QVERIFY(start());
    AudioOutputManager &audio = m_panel->delegate->audio();
    // Tick two outputs from the keyboard and stay on the second tick.
    press(QStringLiteral("Tab Tab Tab Tab Tab Space Tab Tab Space"));
    QVERIFY(hasFocus(QStringLiteral("outputRow1")));
    const QSet<QString> ticked{QStringLiteral("builtin.speakers"), QStringLiteral("usb.desk-dac")};
    QCOMPARE(audio.selected(), ticked);
    audio.startSync();
    // Syncing may start only after later events, so the test polls for it.
    QTRY_VERIFY(audio.isSyncing());
    // With syncing on, Space and Return on the focused tick must leave the selected set unchanged.
    press(QStringLiteral("Space Return"));
    QCOMPARE(audio.selected(), ticked);
    // Tab passes every tick by: from the tab bar down to Stop Sync.
    press(QStringLiteral("Ctrl+Tab Ctrl+Shift+Tab"));
    QStringList stops;
    for (int i = 0; i < 10; ++i) {
        press(QStringLiteral("Tab"));
        stops << focusedName();
    }
    // No Tab stop may be a tick area while syncing, but the walk must still reach syncButton.
    QVERIFY2(!stops.contains(QStringLiteral("tickArea")), qPrintable(stops.join(u' ')));
    QVERIFY2(stops.contains(QStringLiteral("syncButton")), qPrintable(stops.join(u' ')));
    // Drawn dimmed.
    QVERIFY(item(QStringLiteral("outputRow0/tick"))->opacity() < 0.5);
    m_panel->save(QStringLiteral("sync-ticks-dimmed.png"));
}

void TestKeyboard::clearLeavesTheFocusOnPaste()
{
    QVERIFY(start());
    addDemoPocketItems();
    press(QStringLiteral("Ctrl+4"));
    // At most ten Tabs so a missing clear button cannot loop forever; the check below then reports
    // where the focus ended up.
    for (int i = 0; i < 10 && !hasFocus(QStringLiteral("clearButton")); ++i)
        press(QStringLiteral("Tab"));
    QVERIFY2(hasFocus(QStringLiteral("clearButton")), qPrintable(focusedName()));
    press(QStringLiteral("Space"));
    QVERIFY(m_panel->delegate->pocket().items().isEmpty());
    // Once clearing empties the list, the focus must land on the paste button and not stay on a
    // hidden control.
    QVERIFY2(hasFocus(QStringLiteral("pasteButton")), qPrintable(focusedName()));
    QVERIFY(focused()->isVisible());
    press(QStringLiteral("Tab"));
    // The next Tab must also reach a visible control.
    QVERIFY2(focused() && focused()->isVisible(), qPrintable(focusedName()));
}

void TestKeyboard::escapeGoesBackOneLevel()
{
    QVERIFY(start());
    addDemoPocketItems();
    PanelWindow *window = m_panel->window();
    // As under a tray icon, where Escape closes the panel.
    window->setMode(PanelWindow::Mode::Popover);
    QVERIFY(QTest::qWaitForWindowActive(window));
    ContentState &panel = m_panel->delegate->contentState();
    // Out of the settings view, onto the gear that opened it.
    press(QStringLiteral("Shift+Tab Return"));
    QVERIFY(panel.showSettings());
    press(QStringLiteral("Escape"));
    QVERIFY(!panel.showSettings());
    QVERIFY(window->isVisible());
    QVERIFY(hasFocus(QStringLiteral("settingsButton")));
    // Out of a share menu, onto its Share button.
    press(QStringLiteral("Ctrl+4"));
    FilePocket &pocket = m_panel->delegate->pocket();
    // Looked up before the Tab loop so the later check can test that the focus is inside this
    // particular Share button.
    QQuickItem *share = item(QStringLiteral("pocketRow0/shareButton"));
    for (int i = 0; i < 12 && !hasFocus(QStringLiteral("shareButton")); ++i)
        press(QStringLiteral("Tab"));
    // Space opens the share menu and three Tabs reach shareCopy inside it; sharingKey is non-empty
    // only while that menu is open.
    press(QStringLiteral("Space Tab Tab Tab"));
    QVERIFY(!pocket.sharingKey().isEmpty());
    QVERIFY2(hasFocus(QStringLiteral("shareCopy")), qPrintable(focusedName()));
    press(QStringLiteral("Escape"));
    QVERIFY(pocket.sharingKey().isEmpty());
    QVERIFY(window->isVisible());
    QVERIFY(focused() && share->isAncestorOf(focused()));
    // Nothing left to go back from: the panel closes.
    press(QStringLiteral("Escape"));
    // Polled because the window may hide only after later events.
    QTRY_VERIFY(!window->isVisible());
}

void TestKeyboard::focusMovedByKeysScrollsIntoView()
{
    QVERIFY(start());
    press(QStringLiteral("Ctrl+3"));
    // Down the Desk tab to the mute button, below the fold at the top.
    QQuickItem *mute = item(QStringLiteral("muteButton"));
    // Precondition: the mute button starts below the visible area, so the later check shows that
    // the focus itself caused the scroll.
    QVERIFY(inView(mute).bottom() > scroll()->height());
    // Ctrl+3 leaves focus on tab_desk, and nine Tabs reach muteButton.
    press(QStringLiteral("Tab") + QString(" Tab").repeated(8));
    QVERIFY2(hasFocus(QStringLiteral("muteButton")), qPrintable(focusedName()));
    const QRectF place = inView(mute);
    QVERIFY2(place.top() >= 0 && place.bottom() <= scroll()->height(),
             qPrintable(QStringLiteral("%1..%2 of %3").arg(place.top()).arg(place.bottom()).arg(scroll()->height())));
    // Keys no control takes scroll the page.
    press(QStringLiteral("Home"));
    // With focus on the mute button, Home and End go to the page: the top is contentY 0, and the
    // bottom is any positive offset.
    QCOMPARE(scroll()->property("contentY").toReal(), 0.0);
    press(QStringLiteral("End"));
    QVERIFY(scroll()->property("contentY").toReal() > 0);
}

void TestKeyboard::hoverAndPressShow_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("control");
    QTest::newRow("tab") << "tab_sound" << "tab_screens";
    QTest::newRow("header button") << "tab_sound" << "settingsButton";
    QTest::newRow("slider") << "tab_sound" << "systemSlider";
    QTest::newRow("fill button") << "tab_screens" << "blackoutButton";
    QTest::newRow("switch") << "tab_screens" << "syncSwitch";
    QTest::newRow("desk button") << "tab_desk" << "lockButton";
    QTest::newRow("picker") << "tab_desk" << "mode_1h";
    QTest::newRow("icon button") << "tab_pocket" << "pasteButton";
    QTest::newRow("camera button") << "tab_pocket" << "callSetupButton";
}

// The pointer over a control and held on it each change how it looks, and
// the pointer turns into a hand.
void TestKeyboard::hoverAndPressShow()
{
    QFETCH(QString, tab);
    QFETCH(QString, control);
    QVERIFY(start());
    m_panel->click(tab);
    QQuickItem *target = item(control);
    // The slider's knob is where the pointer goes on it.
    const QPointF knobAt = control == u"systemSlider"
                               ? PanelHarness::find(target, QStringLiteral("sliderKnob"))->mapToScene(QPointF(7, 7))
                               : target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const QPoint at = knobAt.toPoint();
    QWindow *window = m_panel->window();
    // Parks the pointer near the bottom-left corner first so the reference grab shows no hover.
    QTest::mouseMove(window, QPoint(2, 470));
    const QImage rest = grab();
    QTest::mouseMove(window, at);
    // Waits for the hand cursor, which shows the hover has registered before the grab.
    QTRY_COMPARE(window->cursor().shape(), Qt::PointingHandCursor);
    const QImage hover = grab();
    // Whole images are compared, so any drawn change counts as feedback.
    QVERIFY2(hover != rest, "hover changes nothing");
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    const QImage pressed = grab();
    QVERIFY2(pressed != hover, "pressing changes nothing");
    // Releasing here keeps a button from staying pressed when cleanup runs.
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
}

void TestKeyboard::hoverShowsOnFills_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("control");
    QTest::newRow("selected tab") << "tab_sound" << "tab_sound";
    QTest::newRow("sync button") << "tab_sound" << "syncButton";
    QTest::newRow("call setup") << "tab_pocket" << "callSetupButton";
}

// On a blue fill the hover wash is as plain as on the dark panel: a tenth of
// the channel's range at least, on the fill beside the label.
void TestKeyboard::hoverShowsOnFills()
{
    QFETCH(QString, tab);
    QFETCH(QString, control);
    QVERIFY(start());
    m_panel->click(tab);
    QQuickItem *target = item(control);
    // Twelve points in from the left edge at half height, on the fill beside the label rather than
    // on the text.
    const QPointF at = target->mapToScene(QPointF(12, target->height() / 2));
    QWindow *window = m_panel->window();
    QTest::mouseMove(window, QPoint(2, 470));
    const QColor rest = pixel(grab(), at);
    // The pixel must be blue before the hover: blue above 200 and red below 60.
    QVERIFY2(rest.blue() > 200 && rest.red() < 60, qPrintable(rest.name())); // blue
    QTest::mouseMove(window, at.toPoint());
    QTRY_COMPARE(window->cursor().shape(), Qt::PointingHandCursor);
    const QColor hover = pixel(grab(), at);
    // 26 is a tenth of the 0..255 channel range, rounded up from 25.5, so the hover must raise red
    // by at least that much on the blue fill.
    QVERIFY2(hover.red() - rest.red() >= 26, qPrintable(rest.name() + u' ' + hover.name()));
}

void TestKeyboard::iconButtonsAndCutNamesHaveTooltips()
{
    SimAudio::Device *kitchen = nullptr;
    // Runs before start(), so the panel is built with the renamed device.
    for (auto &device : m_panel->machine->sound.devices) {
        if (device.name == u"Kitchen")
            kitchen = &device;
    }
    QVERIFY(kitchen);
    // The name is too long for its row, and it contains markup that must show as written rather
    // than as bold.
    kitchen->name = QStringLiteral("Kitchen <b>Speaker</b> by the window over the sink, left of the fridge");
    QVERIFY(start());
    auto tipOver = [&](QQuickItem *owner) -> QQuickItem * {
        // Moving away first hides any tip shown earlier, so the tip found below belongs to this
        // owner.
        QTest::mouseMove(m_panel->window(), QPoint(2, 470));
        QTest::mouseMove(m_panel->window(),
                         owner->mapToScene(QPointF(owner->width() / 2, owner->height() / 2)).toPoint());
        // Waits long enough for the tooltip's show delay to pass.
        QTest::qWait(800);
        QQuickItem *shown = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
            // A tip is recognised as a visible item with an "owner" property; with several matches
            // the last one in tree order wins.
            if (i->metaObject()->className() && i->property("owner").isValid() && i->isVisible())
                shown = i;
            for (QQuickItem *c : i->childItems())
                walk(c);
        };
        walk(m_panel->window()->rootObject());
        return shown;
    };
    QQuickItem *tip = tipOver(item(QStringLiteral("settingsButton")));
    QVERIFY(tip);
    QCOMPARE(tip->property("text").toString(), QStringLiteral("Settings"));
    // Inside the panel, whatever the button's place.
    const QRectF frame = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
    // The panel is 340 by 480 points, so the tip must lie wholly inside it.
    QVERIFY(frame.left() >= 0 && frame.right() <= 340 && frame.bottom() <= 480);

    QQuickItem *longName = PanelHarness::find(item(QStringLiteral("outputRow2")), QStringLiteral("outputName"));
    // Precondition: the long name really is cut off, since only cut names get a tooltip.
    QVERIFY(longName->property("truncated").toBool());
    tip = tipOver(longName);
    QVERIFY(tip);
    QCOMPARE(tip->property("text").toString(), kitchen->name);
    // The tip's label must use plain text so the <b> tags appear as typed.
    QCOMPARE(PanelHarness::find(tip, QString())->property("textFormat").toInt(), int(Qt::PlainText));
    // A name that fits has none.
    QVERIFY(!tipOver(PanelHarness::find(item(QStringLiteral("outputRow1")), QStringLiteral("outputName"))));
}

void TestKeyboard::tooltipsLeaveControlsUncovered_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("owner");
    // The gear's tooltip below it would lie on the Pocket tab; a row button's
    // on the picture's Copy Text.
    QTest::newRow("settings") << "tab_sound" << "settingsButton";
    QTest::newRow("share") << "tab_pocket" << "pocketRow0/shareButton";
    QTest::newRow("show in folder") << "tab_pocket" << "pocketRow0/revealButton";
    QTest::newRow("remove") << "tab_pocket" << "pocketRow0/removeButton";
    QTest::newRow("paste") << "tab_pocket" << "pasteButton";
}

void TestKeyboard::tooltipsLeaveControlsUncovered()
{
    QFETCH(QString, tab);
    QFETCH(QString, owner);
    QVERIFY(start());
    addDemoPocketItems();
    m_panel->click(tab);
    // Grabbing forces a layout, so button positions are final before the pointer moves.
    m_panel->window()->grabWindow(); // lays the rows out
    QQuickItem *button = item(owner);
    QTest::mouseMove(m_panel->window(), QPoint(2, 470));
    QTest::mouseMove(m_panel->window(),
                     button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    // The tooltip, and every other control on show.
    QQuickItem *tip = nullptr;
    QList<QQuickItem *> controls;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
        // Skipping invisible items skips their whole subtree, so hidden controls are never counted
        // as covered.
        if (!i->isVisible())
            return;
        // A tip has both "owner" and "text" properties; every other visible Tab-focusable item
        // outside the hovered button counts as a control the tip must not cover.
        if (i->property("owner").isValid() && i->property("text").isValid())
            tip = i;
        else if (i->activeFocusOnTab() && !button->isAncestorOf(i) && i != button)
            controls << i;
        for (QQuickItem *c : i->childItems())
            walk(c);
    };
    // Resets both results before each walk, because QTRY_VERIFY calls this repeatedly until a tip
    // appears.
    const auto shown = [&] {
        tip = nullptr;
        controls.clear();
        walk(m_panel->window()->rootObject());
        return tip != nullptr;
    };
    QTRY_VERIFY(shown());
    m_panel->save(QStringLiteral("tooltip-%1.png").arg(owner.section(u'/', -1)));
    const QRectF frame = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
    QVERIFY(QRectF(0, 0, 340, 480).contains(frame));
    // Beside the button it names.
    const QRectF near = button->mapRectToScene(QRectF(0, 0, button->width(), button->height())).adjusted(-8, -8, 8, 8);
    QVERIFY(near.intersects(frame));
    for (QQuickItem *control : controls) {
        const QRectF place = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        // Scrolled out of the view, a control is not there to cover.
        const QRectF view = scroll()->mapRectToScene(QRectF(0, 0, scroll()->width(), scroll()->height()));
        // A control inside the scroll view whose rect misses the visible area is hidden, so
        // overlapping it does not count.
        const bool scrolled = scroll()->isAncestorOf(control) && !view.intersects(place);
        QVERIFY2(scrolled || !frame.intersects(place),
                 qPrintable(QStringLiteral("the tooltip covers %1").arg(control->property("name").toString())));
    }
}

void TestKeyboard::eachTabKeepsItsOwnScrollPosition()
{
    QVERIFY(start());
    m_panel->click(QStringLiteral("tab_desk"));
    // After the click, End scrolls the Desk page to its bottom, so the saved offset is above zero.
    press(QStringLiteral("End"));
    const qreal deskBottom = scroll()->property("contentY").toReal();
    QVERIFY(deskBottom > 0);
    // Sound opens at its top, with System Volume in view.
    m_panel->click(QStringLiteral("tab_sound"));
    QCOMPARE(scroll()->property("contentY").toReal(), 0.0);
    QVERIFY(inView(item(QStringLiteral("systemSlider"))).top() >= 0);
    // Desk comes back where it was left; settings open at the top.
    m_panel->click(QStringLiteral("tab_desk"));
    // Compared exactly, so returning to Desk must restore the very same offset.
    QCOMPARE(scroll()->property("contentY").toReal(), deskBottom);
    m_panel->click(QStringLiteral("settingsButton"));
    QCOMPARE(scroll()->property("contentY").toReal(), 0.0);
}

void TestKeyboard::syncOutcomeScrollsIntoView()
{
    QVERIFY(start());
    for (int row : {0, 2})
        m_panel->clickItem(PanelHarness::find(item(QStringLiteral("outputRow%1").arg(row)), QStringLiteral("tick")));
    QCOMPARE(scroll()->property("contentY").toReal(), 0.0);
    m_panel->click(QStringLiteral("syncButton"));
    QQuickItem *footnote = item(QStringLiteral("footnote"));
    QTRY_VERIFY(m_panel->delegate->audio().isSyncing());
    // Two ticked rows give a footnote starting "Playing on 2 speakers".
    QVERIFY(footnote->property("text").toString().startsWith(u"Playing on 2 speakers"));
    // Polled because the footnote may be scrolled into view only after the sync has started.
    QTRY_VERIFY2(inView(footnote).bottom() <= scroll()->height() && inView(footnote).top() >= 0,
                 qPrintable(QStringLiteral("footnote at %1..%2 of %3")
                                .arg(inView(footnote).top())
                                .arg(inView(footnote).bottom())
                                .arg(scroll()->height())));
}

void TestKeyboard::screenReadersReadRolesNamesAndValues_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // Either a checked or a selected state satisfies this column: selected for tabs, checked for
    // ticks, switches and modes.
    QTest::addColumn<bool>("checkedOrSelected");
    QTest::newRow("selected tab") << "tab_sound" << "tab_sound" << int(QAccessible::PageTab) << "Sound" << true;
    QTest::newRow("other tab") << "tab_sound" << "tab_desk" << int(QAccessible::PageTab) << "Desk" << false;
    QTest::newRow("settings") << "tab_sound" << "settingsButton" << int(QAccessible::Button) << "Settings" << false;
    QTest::newRow("kitchen slider") << "tab_sound" << "outputRow2/slider" << int(QAccessible::Slider) << "Kitchen" << false;
    QTest::newRow("tick") << "tab_sound" << "outputRow0" << int(QAccessible::CheckBox) << "Built-in Speakers" << false;
    QTest::newRow("sync") << "tab_sound" << "syncButton" << int(QAccessible::Button) << "Sync Speakers" << false;
    QTest::newRow("card") << "tab_sound" << "multiSpeakerCard" << int(QAccessible::Grouping) << "Multi-Speaker" << false;
    QTest::newRow("display slider") << "tab_screens" << "displayRow2/slider" << int(QAccessible::Slider) << "LG HDR 4K" << false;
    QTest::newRow("switch") << "tab_screens" << "syncSwitch" << int(QAccessible::CheckBox) << "Sync Displays" << false;
    QTest::newRow("lock") << "tab_desk" << "lockButton" << int(QAccessible::Button) << "Lock Keyboard" << false;
    QTest::newRow("mode") << "tab_desk" << "mode_Off" << int(QAccessible::RadioButton) << "Off" << true;
    QTest::newRow("mode 30m") << "tab_desk" << "mode_30m" << int(QAccessible::RadioButton) << "30 minutes" << false;
    QTest::newRow("ring light") << "tab_pocket" << "ringLightSwitch" << int(QAccessible::CheckBox) << "Ring light"
                                << false;
}

// The first accessible object at or inside the named item, in tree order.
static QAccessibleInterface *accessibleIn(QQuickItem *item)
{
    // Client and StaticText objects are passed over, so a plain container or label yields its
    // first child with a meaningful role; the search is depth first, parent before children, and
    // ends with nullptr when nothing qualifies.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        iface && iface->role() != QAccessible::Client && iface->role() != QAccessible::StaticText)
        return iface;
    for (QQuickItem *child : item->childItems()) {
        if (QAccessibleInterface *found = accessibleIn(child))
            return found;
    }
    return nullptr;
}

void TestKeyboard::screenReadersReadRolesNamesAndValues()
{
    QFETCH(QString, tab);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, checkedOrSelected);
    QVERIFY(start());
    m_panel->click(tab);
    QAccessibleInterface *iface = accessibleIn(item(control));
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    const QAccessible::State state = iface->state();
    // Tabs report selection and ticks or switches report checking, so either flag counts.
    QCOMPARE(bool(state.selected || state.checked), checkedOrSelected);
    if (role != QAccessible::Grouping)
        QVERIFY(state.focusable);
}

void TestKeyboard::screenReaderSetsASlidersValue()
{
    QVERIFY(start());
    QAccessibleInterface *slider = accessibleIn(item(QStringLiteral("outputRow2/slider")));
    QVERIFY(slider && slider->valueInterface());
    // In percent, as the row prints it.
    QCOMPARE(slider->valueInterface()->currentValue().toInt(), 30);
    QCOMPARE(slider->valueInterface()->maximumValue().toInt(), 100);
    slider->valueInterface()->setCurrentValue(55);
    // Setting 55 through the accessible interface must reach the model as 0.55 and update the
    // row's percent label.
    QVERIFY(qAbs(m_panel->delegate->audio().volumes().value(QStringLiteral("bluez.kitchen")) - 0.55) < 0.001);
    QCOMPARE(PanelHarness::find(item(QStringLiteral("outputRow2")), QStringLiteral("percent"))->property("text").toString(),
             QStringLiteral("55%"));
    // And it keeps following the model afterwards.
    m_panel->delegate->audio().setVolumeOf(m_panel->delegate->audio().outputs().at(2).id, 0.2);
    QTRY_COMPARE(slider->valueInterface()->currentValue().toInt(), 20);
    // The increase action steps by one percent.
    slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // One increase step from 20% moves the model from 0.20 to 0.21.
    QVERIFY(qAbs(m_panel->delegate->audio().volumes().value(QStringLiteral("bluez.kitchen")) - 0.21) < 0.001);
}

PANEL_TEST_MAIN(TestKeyboard)

#include "tst_keyboard.moc"
