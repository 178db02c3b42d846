/*
 * Checks ContentState over a simulated machine: opening settings refreshes the login item before
 * the change is announced, settings leave the active tab as it was, each permission recheck raises
 * a counter, model changes are counted once per burst, and the tab enumeration, its text forms and
 * the tab bar's rows keep one order. Out-of-range tab numbers are shown to change nothing.
 */
#include "platform/sim/simmachine.h"
#include "startup/loginitemmanager.h"
#include "ui/contentstate.h"

#include <QSignalSpy>
#include <QTest>

class TestContentState : public QObject
{
    Q_OBJECT
private slots:
    void modelChangesRaiseTheTickOncePerBurst();
    void settingsRefreshesLoginItemFirstAndKeepsTheTab();
    void tabsAreListedInOrder();
};

void TestContentState::settingsRefreshesLoginItemFirstAndKeepsTheTab()
{
    SimMachine machine;
    LoginItemManager login(machine.loginItems(), machine.texts());
    ContentState state(login);
    state.selectTab(TavloTab::Desk);

    // What the settings view shows on arrival is the platform's state now.
    machine.logins.statusValue = LoginItemService::Enabled;
    // The flag is set inside the showSettingsChanged handler, so it is true only if the login item
    // was already refreshed from the platform when the signal went out.
    bool enabledWhenShown = false;
    connect(&state, &ContentState::showSettingsChanged, this,
            [&] { enabledWhenShown = state.showSettings() && login.enabled(); });
    state.openSettings();
    QVERIFY(state.showSettings());
    QVERIFY(enabledWhenShown);
    QCOMPARE(state.activeTab(), TavloTab::Desk);

    state.closeSettings();
    QVERIFY(!state.showSettings());
    QCOMPARE(state.activeTab(), TavloTab::Desk);

    QSignalSpy tick(&state, &ContentState::permTickChanged);
    // Unlike the model tick, each recheck counts at once: two calls give a tick of 2 and two
    // signals.
    state.recheckPermissions();
    state.recheckPermissions();
    QCOMPARE(state.permTick(), 2);
    QCOMPARE(tick.count(), 2);
}

// What tab switches refresh is tested through the shell in tst_panel.

void TestContentState::modelChangesRaiseTheTickOncePerBurst()
{
    SimMachine machine;
    LoginItemManager login(machine.loginItems(), machine.texts());
    ContentState state(login);
    // observe() ties the model tick to the login manager's changes.
    state.observe(&login);
    QSignalSpy tick(&state, &ContentState::modelTickChanged);
    login.refresh();
    login.refresh();
    QCOMPARE(tick.count(), 0); // counted once the burst is over
    // QTRY_COMPARE runs the event loop until the deferred count lands; two refreshes made one
    // tick.
    QTRY_COMPARE(state.modelTick(), 1);
    // More event processing shows no second signal was queued for the same burst.
    QCoreApplication::processEvents();
    QCOMPARE(tick.count(), 1);
    // A later change is a new burst and raises the tick to 2.
    login.setEnabled(true);
    QTRY_COMPARE(state.modelTick(), 2);
}

void TestContentState::tabsAreListedInOrder()
{
    QStringList ids;
    // The order of allCases is the order of the ids and of the tab bar's rows below.
    for (TavloTab::Tab tab : TavloTab::allCases)
        ids << TavloTab::rawValue(tab);
    QCOMPARE(ids, (QStringList{"sound", "screens", "desk", "pocket"}));
    QCOMPARE(TavloTab::fromRawValue(QStringLiteral("desk")), std::optional(TavloTab::Desk));
    // Raw values match case-sensitively, so the capitalised form names no tab.
    QCOMPARE(TavloTab::fromRawValue(QStringLiteral("Desk")), std::nullopt);
    QCOMPARE(TavloTab::label(TavloTab::Pocket), QStringLiteral("Pocket"));
    QCOMPARE(TavloTab::symbol(TavloTab::Screens), QStringLiteral("display"));
    QCOMPARE(TavloTab::view(TavloTab::Desk), QStringLiteral("DeskTab"));

    // The tab bar's rows carry the same, in the same order.
    SimMachine machine;
    LoginItemManager login(machine.loginItems(), machine.texts());
    ContentState state(login);
    const QVariantList rows = state.tabs();
    QCOMPARE(rows.size(), qsizetype(TavloTab::allCases.size()));
    for (TavloTab::Tab tab : TavloTab::allCases) {
        // Rows are indexed by the tab's enum value, so the enum values must run from 0 in allCases
        // order.
        const QVariantMap row = rows.at(tab).toMap();
        QCOMPARE(row.value("tab").toInt(), int(tab));
        QCOMPARE(row.value("id").toString(), TavloTab::rawValue(tab));
        QCOMPARE(row.value("view").toString(), TavloTab::view(tab));
    }

    // A number that names no tab, as QML may pass, changes nothing.
    QSignalSpy changed(&state, &ContentState::activeTabChanged);
    // One past the last tab and -1 are both outside the enumeration.
    state.selectTab(TavloTab::Tab(int(TavloTab::allCases.size())));
    state.selectTab(TavloTab::Tab(-1));
    QCOMPARE(changed.count(), 0);
    // The view is still that of the first tab, Sound, the one active from the start.
    QCOMPARE(state.activeView(), QStringLiteral("SoundTab"));
    state.selectTab(TavloTab::Pocket);
    QCOMPARE(state.activeView(), QStringLiteral("PocketTab"));
}

QTEST_GUILESS_MAIN(TestContentState)
#include "tst_contentstate.moc"
