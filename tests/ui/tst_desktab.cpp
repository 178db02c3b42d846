// The Desk tab, drawn offscreen over the simulated machine.
#include "panelharness.h"
#include "ui/deskformat.h"

#include <QApplication>
#include <QPointer>
#include <QtQml/qqmlextensionplugin.h>

// Links the statically built TavloPlugin QML module into the test binary, so the panel's QML types
// resolve without a plugin on disk.
Q_IMPORT_QML_PLUGIN(TavloPlugin)

using namespace std::chrono_literals;

// Qt Test runs each private slot as a test; init() builds a fresh harness and cleanup() drops it,
// so one test's simulated machine never reaches the next. Tests set machine() up first and only
// then call openDesk(), because start() builds the delegate from the machine as it stands.
class TestDeskTab : public QObject
{
    Q_OBJECT
private slots:
    void init();
    // The harness owns the delegate and so the panel window; resetting it tears both down.
    void cleanup() { m_panel.reset(); }
    void remaining_data();
    void remaining();
    void offAndCountdown();
    void autoLineAndBadge();
    void appTicks();
    void longAppNameStaysInTheCard();
    void keyboardLockCard();
    void muteUnsupported();
    void batteryFigures();
    void presentWithoutCharge();
    void noBattery();
    void refusedAssertionShowsOff();
    void scopeMenu();
    void noLidNoLidChoice();

private:
    // False when the panel has no root object or its window is never exposed, so tests wrap the
    // call in QVERIFY.
    bool openDesk()
    {
        if (!m_panel->start())
            return false;
        m_panel->click(QStringLiteral("tab_desk"));
        return true;
    }
    QString text(const char *name) { return m_panel->text(QString::fromLatin1(name)); }
    // item() ends the whole run with qFatal on an unknown name, so a misspelt name fails loudly
    // instead of reading as hidden.
    bool shown(const char *name) { return m_panel->item(QString::fromLatin1(name))->isVisible(); }
    // The countdown's once-a-second tick, without waiting a second.
    void tick() { QMetaObject::invokeMethod(countdown(), "triggered"); }
    // Looked up on every call instead of cached: switching tabs can take the tab out of the
    // window, and a held pointer could go stale.
    QObject *countdown()
    {
        // Under the tab itself: the panel's tabs are not QObject children of its root.
        QObject *tab = m_panel->item(QStringLiteral("keepAwakeCard"))->parentItem();
        // findChild searches recursively, so the timer may sit anywhere under the tab item.
        auto *timer = tab->findChild<QObject *>(QStringLiteral("countdownTimer"));
        if (!timer)
            qFatal("no countdown timer");
        return timer;
    }
    KeepAwakeManager &keepAwake() { return m_panel->delegate->keepAwake(); }
    SimMachine &machine() { return *m_panel->machine; }

    // Empty between tests; init() creates it.
    std::unique_ptr<PanelHarness> m_panel;
};

void TestDeskTab::init()
{
    // The default Texts::Mac, so the expected strings below are the Mac wording, such as "your Mac
    // may sleep".
    m_panel = std::make_unique<PanelHarness>();
}

void TestDeskTab::remaining_data()
{
    QTest::addColumn<qint64>("msecs"); // < 0 for no end
    QTest::addColumn<QString>("text");
    QTest::newRow("no end") << qint64(-1) << "until turned off";
    // Minutes are not split into hours: 7200 s is 120 minutes, shown as 120:00.
    QTest::newRow("two hours") << qint64(7200'000) << "120:00 left";
    QTest::newRow("59 s") << qint64(59'000) << "0:59 left";
    // Rounded to the nearest second, not cut off: 59.5 s becomes 60 s and shows 1:00, while 59.4 s
    // stays 0:59.
    QTest::newRow("59.5 s rounds up") << qint64(59'500) << "1:00 left";
    QTest::newRow("59.4 s rounds down") << qint64(59'400) << "0:59 left";
    QTest::newRow("at the end") << qint64(0) << "0:00 left";
}

void TestDeskTab::remaining()
{
    QFETCH(qint64, msecs);
    // A fixed UTC instant keeps the results free of the real clock and the local time zone.
    const QDateTime now(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
    // An invalid QDateTime stands for a period with no end.
    const QDateTime end = msecs < 0 ? QDateTime() : now.addMSecs(msecs);
    QTEST(DeskFormat::remaining(end, now), "text");
    // An end already passed shows nothing below zero.
    QCOMPARE(DeskFormat::remaining(now, now.addSecs(5)), QStringLiteral("0:00 left"));
}

void TestDeskTab::offAndCountdown()
{
    QVERIFY(openDesk());
    QCOMPARE(text("offStatus"), QStringLiteral("Off — your Mac may sleep when idle."));
    QVERIFY(!shown("manualStatus"));
    QVERIFY(!countdown()->property("running").toBool()); // no timer while off

    // Choosing one hour starts the countdown timer and shows the full 60:00.
    m_panel->click(QStringLiteral("mode_1h"));
    QCOMPARE(keepAwake().mode(), KeepAwakeMode::OneHour);
    QVERIFY(countdown()->property("running").toBool());
    QCOMPARE(text("manualStatusText"), QStringLiteral("Active — 60:00 left"));
    QVERIFY(!shown("offStatus"));

    // 59 min 59.6 s on the simulated clock leaves 0.4 s, which rounds down to 0:00; tick() makes
    // the label read the clock without waiting for the real timer.
    machine().manualClock.advance(59min + 59s + 600ms);
    tick();
    QCOMPARE(text("manualStatusText"), QStringLiteral("Active — 0:00 left"));

    // Another tab stops the tick; coming back shows the time left at once.
    // The hidden tab is out of the window: its timer is held from here.
    m_panel->click(QStringLiteral("mode_1h"));
    // QPointer turns null if the timer is destroyed, so the check below fails instead of touching
    // a freed object.
    QPointer<QObject> timer = countdown();
    m_panel->click(QStringLiteral("tab_sound"));
    QVERIFY(timer && !timer->property("running").toBool());
    machine().manualClock.advance(10min);
    // Clicking mode_1h again restarted the full hour, so after 10 simulated minutes away the label
    // shows 60:00 − 10:00 = 50:00 as soon as the tab returns.
    m_panel->click(QStringLiteral("tab_desk"));
    QVERIFY(countdown()->property("running").toBool());
    QCOMPARE(text("manualStatusText"), QStringLiteral("Active — 50:00 left"));

    m_panel->click(QStringLiteral("mode_∞"));
    QCOMPARE(text("manualStatusText"), QStringLiteral("Active — until turned off"));
    m_panel->click(QStringLiteral("mode_Off"));
    QVERIFY(!countdown()->property("running").toBool());
    QVERIFY(shown("offStatus"));
    // The picture goes into TAVLO_TEST_OUTPUT, or the current folder when that is unset.
    m_panel->save(QStringLiteral("desk-off.png"));
}

void TestDeskTab::autoLineAndBadge()
{
    // The machine is already on the adapter before the panel opens, so choosing the power trigger
    // turns the automatic line on at once.
    machine().power.setProvidingType(QStringLiteral("AC Power"));
    QVERIFY(openDesk());
    QVERIFY(!shown("autoBadge"));
    m_panel->click(QStringLiteral("triggerPower"));
    QVERIFY(keepAwake().triggerACPower());
    QCOMPARE(text("autoStatusText"), QStringLiteral("Auto — power adapter"));
    QVERIFY(shown("autoBadge"));
    QVERIFY(!shown("manualStatus"));
    QVERIFY(!shown("offStatus"));
    // The automatic keep-awake holds exactly one assertion on the simulated machine.
    QCOMPARE(machine().assertions.held.size(), 1);

    // Both lines with a manual mode as well.
    m_panel->click(QStringLiteral("mode_2h"));
    QVERIFY(shown("manualStatus"));
    QVERIFY(shown("autoStatus"));
    m_panel->save(QStringLiteral("desk-auto.png"));
}

void TestDeskTab::appTicks()
{
    // The second name carries markup; the checks below expect it verbatim as plain text and as
    // appTick0, ahead of Zoom.
    machine().apps.apps = {{RunningApplication::Regular, QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom")},
                           {RunningApplication::Regular, QStringLiteral("org.x.Editor"),
                            QStringLiteral("<b>Editor</b>")}};
    QVERIFY(openDesk());
    // Neither the list nor the empty note shows until the apps trigger is chosen.
    QVERIFY(!shown("appList"));
    QVERIFY(!shown("noApps"));
    m_panel->click(QStringLiteral("triggerApps"));
    QVERIFY(shown("appList"));

    QQuickItem *first = m_panel->item(QStringLiteral("appTick0"));
    QCOMPARE(PanelHarness::find(first, QStringLiteral("appName"))->property("text").toString(), QStringLiteral("<b>Editor</b>"));
    QCOMPARE(PanelHarness::find(first, QStringLiteral("appName"))->property("textFormat").toInt(), int(Qt::PlainText));
    QQuickItem *zoom = m_panel->item(QStringLiteral("appTick1"));
    QQuickItem *box = PanelHarness::find(zoom, QStringLiteral("appBox"));
    QCOMPARE(box->property("name").toString(), QStringLiteral("square"));
    m_panel->clickItem(zoom);
    QVERIFY(keepAwake().watchedApps().contains(QStringLiteral("us.zoom.Zoom")));
    // The tick box's symbol goes from "square" to "checkmark.square.fill" once the app is watched,
    // and the automatic line names it.
    QCOMPARE(box->property("name").toString(), QStringLiteral("checkmark.square.fill"));
    QCOMPARE(text("autoStatusText"), QStringLiteral("Auto — Zoom"));
    m_panel->save(QStringLiteral("desk-apps.png"));
    // A second click unticks it; with no app watched the automatic side goes inactive.
    m_panel->clickItem(zoom);
    QVERIFY(keepAwake().watchedApps().isEmpty());
    QVERIFY(!keepAwake().autoActive());

    machine().apps.apps.clear();
    // Emptying the simulated list only reaches the panel once the manager reads the apps again.
    keepAwake().refreshAvailableApps();
    QVERIFY(shown("noApps"));
    QVERIFY(!shown("appList"));
}

void TestDeskTab::longAppNameStaysInTheCard()
{
    // Four copies of the 27-character phrase with the last space trimmed: 107 characters, far
    // wider than the card.
    const QString name = QStringLiteral("Very Long Application Name ").repeated(4).trimmed();
    machine().apps.apps = {{RunningApplication::Regular, QStringLiteral("org.x.Long"), name}};
    QVERIFY(openDesk());
    m_panel->click(QStringLiteral("triggerApps"));
    m_panel->click(QStringLiteral("appTick0"));
    QVERIFY(keepAwake().autoActive());
    QCOMPARE(text("autoStatusText"), QStringLiteral("Auto — ") + name);

    QQuickItem *line = m_panel->item(QStringLiteral("autoStatusText"));
    QQuickItem *card = m_panel->item(QStringLiteral("keepAwakeCard"));
    const QRectF lineFrame = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
    const QRectF cardFrame = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    // The label must end within the card and report itself elided, while its text property still
    // holds the full name.
    QVERIFY2(lineFrame.right() <= cardFrame.right(),
             qPrintable(QStringLiteral("line ends at %1, card at %2").arg(lineFrame.right()).arg(cardFrame.right())));
    QVERIFY(line->property("truncated").toBool());
    m_panel->save(QStringLiteral("desk-long-app.png"));
}

void TestDeskTab::keyboardLockCard()
{
    QVERIFY(openDesk());
    QQuickItem *button = m_panel->item(QStringLiteral("lockButton"));
    QCOMPARE(PanelHarness::find(button, QStringLiteral("buttonTitle"))->property("text").toString(),
             QStringLiteral("Lock Keyboard"));
    m_panel->clickItem(button);
    QVERIFY(m_panel->delegate->keyboardLock().isLocked());
    // While locked the simulated keyboard swallows the key press, so pressKey() returns false.
    QVERIFY(!machine().keyboard.pressKey());
    QCOMPARE(PanelHarness::find(button, QStringLiteral("buttonTitle"))->property("text").toString(),
             QStringLiteral("Keyboard Locked"));
    QCOMPARE(text("lockExplanation"), QStringLiteral("Keys are ignored. Use the floating Unlock button (or wait 2 min)."));
    m_panel->clickItem(button);
    QVERIFY(!m_panel->delegate->keyboardLock().isLocked());
    QVERIFY(machine().keyboard.pressKey());
    QCOMPARE(text("lockExplanation"), QStringLiteral("Ignores every key press so you can wipe the keyboard clean."));
}

void TestDeskTab::muteUnsupported()
{
    // The simulated machine starts with no input device, so the mute button is dimmed to half
    // opacity and a click leaves nothing muted.
    QVERIFY(openDesk()); // no input device at all
    QQuickItem *button = m_panel->item(QStringLiteral("muteButton"));
    QVERIFY(!m_panel->delegate->inputMute().isSupported());
    QCOMPARE(button->opacity(), 0.5);
    QCOMPARE(text("muteExplanation"), QStringLiteral("This input can't be muted at the hardware level."));
    m_panel->clickItem(button);
    QVERIFY(!m_panel->delegate->inputMute().isMuted());
}

void TestDeskTab::batteryFigures()
{
    machine().power.setDescriptions(QList<std::optional<QVariantMap>>{
        QVariantMap{{"Current Capacity", 64}, {"Max Capacity", 100}, {"Is Charging", false}}});
    // A CycleCount that is not a number shows as a dash; voltage 10000 and amperage −750 give 7.5
    // W, their product's size over a million with the sign dropped.
    machine().power.setBatteryProperties({{"CycleCount", "junk"}, {"Voltage", 10000}, {"Amperage", -750},
                                          {"Temperature", 3047}});
    machine().power.setHealthPercent(91);
    QVERIFY(openDesk());
    // The battery reading can land after the panel opens, so QTRY_COMPARE retries until it matches
    // or times out.
    QTRY_COMPARE(text("chargeText"), QStringLiteral("64%"));
    const auto stat = [&](const char *name) {
        return PanelHarness::find(m_panel->item(QString::fromLatin1(name)), QStringLiteral("statValue"))
            ->property("text").toString();
    };
    QCOMPARE(stat("statHealth"), QStringLiteral("91%"));
    QCOMPARE(stat("statCycles"), QStringLiteral("—"));
    QCOMPARE(stat("statPower"), QStringLiteral("7.5 W"));
    QCOMPARE(stat("statTemp"), QStringLiteral("32°C"));
    // 64% draws the battery.75 symbol; at 87% and charging it becomes battery.100.bolt.
    QCOMPARE(m_panel->item(QStringLiteral("batteryTitle"))->property("symbol").toString(), QStringLiteral("battery.75"));

    machine().power.setDescriptions(QList<std::optional<QVariantMap>>{
        QVariantMap{{"Current Capacity", 87}, {"Max Capacity", 100}, {"Is Charging", true}}});
    m_panel->click(QStringLiteral("tab_sound"));
    m_panel->click(QStringLiteral("tab_desk")); // switching to the tab reads again
    QTRY_COMPARE(text("chargeText"), QStringLiteral("Charging · 87%"));
    QCOMPARE(m_panel->item(QStringLiteral("batteryTitle"))->property("symbol").toString(),
             QStringLiteral("battery.100.bolt"));
    QQuickItem *scroll = m_panel->item(QStringLiteral("contentScroll"));
    // Scrolled to the bottom so the saved picture shows the battery card.
    scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
    m_panel->save(QStringLiteral("desk-battery.png"));
}

void TestDeskTab::presentWithoutCharge()
{
    // Battery properties without any power-source description: the figures show, the charge line
    // and the no-battery note do not.
    machine().power.setBatteryProperties({{"CycleCount", 12}});
    QVERIFY(openDesk());
    QTRY_VERIFY(shown("batteryFigures"));
    QVERIFY(!shown("chargeText"));
    QVERIFY(!shown("noBattery"));
}

void TestDeskTab::noBattery()
{
    // By default the simulated machine reports no battery at all.
    QVERIFY(openDesk());
    QVERIFY(shown("noBattery"));
    QVERIFY(!shown("batteryFigures"));
    QVERIFY(!shown("chargeText"));
}

void TestDeskTab::refusedAssertionShowsOff()
{
    // A nonzero refusal makes taking the assertion fail, so the 30-minute choice falls back to Off
    // and the Off button stays selected.
    machine().assertions.refuseWith = 1;
    QVERIFY(openDesk());
    m_panel->click(QStringLiteral("mode_30m"));
    QCOMPARE(keepAwake().mode(), KeepAwakeMode::Off);
    QVERIFY(shown("offStatus"));
    QCOMPARE(m_panel->item(QStringLiteral("mode_Off"))->property("selected").toBool(), true);
}

void TestDeskTab::scopeMenu()
{
    // A lid is present but lid assertions are refused, and the simulated process list holds make
    // as pid 4242 for the while-process mode below.
    machine().assertions.lid = true;
    machine().assertions.refuseTypes = {QString::fromLatin1(AssertionType::lid)};
    machine().procs.running = {{4242, QStringLiteral("make")}};
    QVERIFY(openDesk());
    // The scope starts at Screen; the status line earlier shows no scope suffix in that case.
    QCOMPARE(m_panel->item(QStringLiteral("scopeButton"))->property("label").toString(), QStringLiteral("Screen"));
    QVERIFY(!shown("scopeChoices"));
    m_panel->click(QStringLiteral("scopeButton"));
    QVERIFY(shown("scopeChoices"));
    QVERIFY(shown("scope_Lid"));
    m_panel->save(QStringLiteral("desk-scope-menu.png"));

    m_panel->click(QStringLiteral("scope_System"));
    QCOMPARE(keepAwake().scope(), KeepAwakeScope::System);
    QVERIFY(!shown("scopeChoices"));
    QCOMPARE(m_panel->item(QStringLiteral("scopeButton"))->property("label").toString(), QStringLiteral("System"));
    // The five periods stay as they are.
    m_panel->click(QStringLiteral("mode_1h"));
    QCOMPARE(text("manualStatusText"), QStringLiteral("Active — 60:00 left · System"));
    QVERIFY(!shown("manualNote"));

    // Lid closed, refused by the system: what holds, and why.
    m_panel->click(QStringLiteral("scopeButton"));
    m_panel->click(QStringLiteral("scope_Lid"));
    QCOMPARE(keepAwake().scope(), KeepAwakeScope::LidClosed);
    // The scope asked for is LidClosed, but the refused lid leaves System held, and the status
    // line and note report the held scope.
    QCOMPARE(keepAwake().heldScope(), KeepAwakeScope::System);
    QCOMPARE(text("manualStatusText"), QStringLiteral("Active — 60:00 left · System"));
    QVERIFY(shown("manualNote"));
    QCOMPARE(text("manualNote"),
             QStringLiteral("The system would not ignore the lid: closing it may put the computer to sleep."));
    m_panel->save(QStringLiteral("desk-scope-fallback.png"));

    // While a process runs, granted in full.
    machine().assertions.refuseTypes.clear();
    // With refusals cleared the lid scope is granted in full, so the note goes away.
    QVERIFY(keepAwake().startWhile(KeepAwakeScope::LidClosed, 4242));
    QCOMPARE(text("manualStatusText"), QStringLiteral("Active — while make (4242) runs · Lid closed"));
    QVERIFY(!shown("manualNote"));
    // A while-process period has no fixed end, so it selects the ∞ button.
    QCOMPARE(m_panel->item(QStringLiteral("mode_∞"))->property("selected").toBool(), true);
    // Ending the watched process ends the keep-awake and brings back the Off line.
    machine().procs.end(4242);
    QVERIFY(shown("offStatus"));
}

void TestDeskTab::noLidNoLidChoice()
{
    // The default simulated machine has no lid, so the scope menu leaves out the lid choice.
    QVERIFY(openDesk());
    m_panel->click(QStringLiteral("scopeButton"));
    QVERIFY(shown("scope_System"));
    QVERIFY(!shown("scope_Lid"));

    // The automatic side has a menu of its own.
    m_panel->click(QStringLiteral("autoScopeButton"));
    QVERIFY(shown("autoScopeChoices"));
    m_panel->click(QStringLiteral("autoScope_System"));
    QCOMPARE(keepAwake().autoScope(), KeepAwakeScope::System);
    // Setting the automatic scope leaves the manual scope at its Screen default.
    QCOMPARE(keepAwake().scope(), KeepAwakeScope::Screen);
    QVERIFY(!shown("autoScopeChoices"));
}

// Expands to a main() with the software scene graph and a QApplication that does not quit when the
// last window closes.
PANEL_TEST_MAIN(TestDeskTab)
#include "tst_desktab.moc"
