#include "platform/sim/simmachine.h"
#include "startup/loginitemmanager.h"
#include "ui/contentstate.h"

#include <QSignalSpy>
#include <QTest>

class TestContentState : public QObject
{
    Q_OBJECT
private slots:
    void tabSwitchRefreshesTheNewTabsModels_data();
    void tabSwitchRefreshesTheNewTabsModels();
    void settingsRefreshesLoginItemFirstAndKeepsTheTab();
    void tabsAreListedInOrder();
};

void TestContentState::tabSwitchRefreshesTheNewTabsModels_data()
{
    QTest::addColumn<TavloTab::Tab>("from");
    QTest::addColumn<TavloTab::Tab>("to");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("same tab") << TavloTab::Sound << TavloTab::Sound << QStringList();
    QTest::newRow("pocket") << TavloTab::Sound << TavloTab::Pocket << QStringList();
    QTest::newRow("desk") << TavloTab::Sound << TavloTab::Desk
                          << QStringList{"battery", "inputMute", "keepAwake.apps"};
    QTest::newRow("screens") << TavloTab::Desk << TavloTab::Screens << QStringList{"displays"};
    QTest::newRow("back to sound") << TavloTab::Pocket << TavloTab::Sound << QStringList{"audio"};
}

void TestContentState::tabSwitchRefreshesTheNewTabsModels()
{
    QFETCH(TavloTab::Tab, from);
    QFETCH(TavloTab::Tab, to);
    QFETCH(QStringList, calls);

    SimMachine machine;
    LoginItemManager login(machine.loginItems(), machine.texts());
    ContentState state(login);
    QStringList log;
    auto record = [&log](const char *name) { return [&log, name] { log << QString::fromLatin1(name); }; };
    state.setTabRefresh(TavloTab::Sound, {record("audio")});
    state.setTabRefresh(TavloTab::Screens, {record("displays")});
    state.setTabRefresh(TavloTab::Desk, {record("battery"), record("inputMute"), record("keepAwake.apps")});

    state.selectTab(from);
    log.clear();
    QSignalSpy changed(&state, &ContentState::activeTabChanged);
    state.selectTab(to);
    QCOMPARE(log, calls);
    QCOMPARE(state.activeTab(), to);
    QCOMPARE(changed.count(), from == to ? 0 : 1);
}

void TestContentState::settingsRefreshesLoginItemFirstAndKeepsTheTab()
{
    SimMachine machine;
    LoginItemManager login(machine.loginItems(), machine.texts());
    ContentState state(login);
    state.selectTab(TavloTab::Desk);

    // What the settings view shows on arrival is the platform's state now.
    machine.logins.statusValue = LoginItemService::Enabled;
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
    state.recheckPermissions();
    state.recheckPermissions();
    QCOMPARE(state.permTick(), 2);
    QCOMPARE(tick.count(), 2);
}

void TestContentState::tabsAreListedInOrder()
{
    QStringList ids;
    for (TavloTab::Tab tab : TavloTab::allCases)
        ids << TavloTab::rawValue(tab);
    QCOMPARE(ids, (QStringList{"sound", "screens", "desk", "pocket"}));
    QCOMPARE(TavloTab::fromRawValue(QStringLiteral("desk")), std::optional(TavloTab::Desk));
    QCOMPARE(TavloTab::fromRawValue(QStringLiteral("Desk")), std::nullopt);
    QCOMPARE(TavloTab::label(TavloTab::Pocket), QStringLiteral("Pocket"));
    QCOMPARE(TavloTab::symbol(TavloTab::Screens), QStringLiteral("display"));
}

QTEST_GUILESS_MAIN(TestContentState)
#include "tst_contentstate.moc"
