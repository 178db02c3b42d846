/*
 * Checks how LoginItemManager reports the simulated login-item service of SimMachine: each test
 * sets the service's status, its errors or its status after a register, builds a manager and reads
 * back enabled() and statusMessage(). The manager refreshes in its constructor, setEnabled
 * registers or unregisters and then shows the state the service reports, and a refused call shows
 * its error until the next refresh. Messages come from the platform texts handed to the manager,
 * Mac or Linux.
 */
#include "platform/linux/linuxplatform.h"
#include "platform/sim/simmachine.h"
#include "support/mactexts.h"
#include "startup/loginitemmanager.h"

#include <QSignalSpy>
#include <QTest>

class TestLoginItems : public QObject
{
    Q_OBJECT
private slots:
    void statusIsShown_data();
    void statusIsShown();
    void approvalTurnsTheSwitchBackOff();
    void refusedRegisterShowsErrorUntilRefresh();
    void turningOffUnregisters();
    void everyRefreshPublishesEnabled();
    void linuxTextsNameLinuxPlaces();
};

// Only status 1 reads as enabled; unknown values such as 7 or -1 give an empty message.
void TestLoginItems::statusIsShown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("message");
    QTest::newRow("not registered") << 0 << false << "Starts only when you open it.";
    QTest::newRow("enabled") << 1 << true << "Opens automatically when you log in.";
    QTest::newRow("requires approval") << 2 << false << "Approve it in System Settings › Login Items.";
    QTest::newRow("not found") << 3 << false << "Move the app to /Applications to enable this.";
    QTest::newRow("unknown") << 7 << false << "";
    QTest::newRow("negative") << -1 << false << "";
}

void TestLoginItems::statusIsShown()
{
    QFETCH(int, status);
    QFETCH(bool, enabled);
    QFETCH(QString, message);
    SimMachine machine;
    // Mac texts, since the expected messages name Mac places.
    machine.platformTexts = macTexts();
    machine.logins.statusValue = status;
    LoginItemManager manager(machine.loginItems(), machine.texts());
    // The constructor refreshes by itself.
    QCOMPARE(manager.enabled(), enabled);
    QCOMPARE(manager.statusMessage(), message);
}

void TestLoginItems::approvalTurnsTheSwitchBackOff()
{
    SimMachine machine;
    machine.platformTexts = macTexts();
    // The register succeeds but the service then asks for approval, so the switch reads off.
    machine.logins.statusAfterRegister = LoginItemService::RequiresApproval;
    LoginItemManager manager(machine.loginItems(), machine.texts());
    manager.setEnabled(true);
    // Exactly one register call.
    QCOMPARE(machine.logins.registerCalls, 1);
    QCOMPARE(manager.enabled(), false);
    QCOMPARE(manager.statusMessage(), QStringLiteral("Approve it in System Settings › Login Items."));
}

void TestLoginItems::refusedRegisterShowsErrorUntilRefresh()
{
    SimMachine machine;
    machine.logins.registerError = QStringLiteral("Operation not permitted");
    LoginItemManager manager(machine.loginItems(), machine.texts());
    manager.setEnabled(true);
    QCOMPARE(manager.enabled(), false);
    QCOMPARE(manager.statusMessage(), QStringLiteral("Couldn't update: Operation not permitted"));
    // A refresh replaces the error with the service's status text.
    manager.refresh();
    QCOMPARE(manager.statusMessage(), QStringLiteral("Starts only when you open it."));

    // A refused unregister keeps the state the platform still reports.
    machine.logins.registerError.reset();
    // With the error gone the register goes through and the switch reads on.
    manager.setEnabled(true);
    QVERIFY(manager.enabled());
    machine.logins.unregisterError = QStringLiteral("Busy");
    manager.setEnabled(false);
    QVERIFY(manager.enabled());
    QCOMPARE(manager.statusMessage(), QStringLiteral("Couldn't update: Busy"));
}

void TestLoginItems::turningOffUnregisters()
{
    SimMachine machine;
    machine.logins.statusValue = LoginItemService::Enabled;
    LoginItemManager manager(machine.loginItems(), machine.texts());
    QVERIFY(manager.enabled());
    manager.setEnabled(false);
    // Turning off calls unregister once.
    QCOMPARE(machine.logins.unregisterCalls, 1);
    QCOMPARE(manager.enabled(), false);
    QCOMPARE(manager.statusMessage(), QStringLiteral("Starts only when you open it."));
}

void TestLoginItems::everyRefreshPublishesEnabled()
{
    // A switch flipped by the user must snap back even when the platform's
    // answer equals the old value.
    SimMachine machine;
    LoginItemManager manager(machine.loginItems(), machine.texts());
    QSignalSpy spy(&manager, &LoginItemManager::enabledChanged);
    machine.logins.registerError = QStringLiteral("no");
    manager.setEnabled(true);
    // At least one enabledChanged, though enabled() was false before and after.
    QVERIFY(spy.count() >= 1);
    QCOMPARE(manager.enabled(), false);
}

void TestLoginItems::linuxTextsNameLinuxPlaces()
{
    SimMachine machine;
    machine.logins.statusValue = LoginItemService::NotFound;
    const PlatformTexts texts = PlatformTexts::forLinux();
    // The Linux texts are passed in directly, not through the machine.
    LoginItemManager manager(machine.loginItems(), texts);
    QCOMPARE(manager.statusMessage(), texts.loginNotFoundHint);
    QVERIFY(!manager.statusMessage().contains(QLatin1String("/Applications")));
    machine.logins.statusValue = LoginItemService::RequiresApproval;
    manager.refresh();
    // Neither message may name a Mac place.
    QVERIFY(!manager.statusMessage().contains(QLatin1String("System Settings")));
}

QTEST_GUILESS_MAIN(TestLoginItems)
#include "tst_loginitems.moc"
