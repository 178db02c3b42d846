#pragma once

#include "awakehold.h"
#include "keepawakemode.h"
#include "keepawakescope.h"
#include "watchableapp.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class ActiveDisplays;
class Clock;
class Notifications;
class PowerAssertions;
class PowerSources;
class ProcessWatch;
class Processes;
class RunningApps;
class Timer;

// Keeps the display or the computer awake: by hand for a chosen period or
// while a process runs (one hold with an expiry timer or a process watch),
// and by itself while a switched-on trigger applies (a second, independent
// hold). Each side keeps its scope awake (the screen, the computer, or the
// computer with its lid closed) and falls back to a weaker one where the
// system refuses. With the lid closed, a battery below 20% lets go.
class KeepAwakeManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(KeepAwakeMode::Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QDateTime expiresAt READ expiresAtValue NOTIFY expiresAtChanged)
    Q_PROPERTY(bool triggerExternalDisplay READ triggerExternalDisplay WRITE setTriggerExternalDisplay NOTIFY triggerExternalDisplayChanged)
    Q_PROPERTY(bool triggerACPower READ triggerACPower WRITE setTriggerACPower NOTIFY triggerACPowerChanged)
    Q_PROPERTY(bool triggerApps READ triggerApps WRITE setTriggerApps NOTIFY triggerAppsChanged)
    Q_PROPERTY(QStringList watchedApps READ watchedAppsList NOTIFY watchedAppsChanged)
    Q_PROPERTY(QVariantList availableApps READ availableAppsList NOTIFY availableAppsChanged)
    Q_PROPERTY(bool autoActive READ autoActive NOTIFY autoActiveChanged)
    Q_PROPERTY(QString triggerReason READ triggerReason NOTIFY triggerReasonChanged)
    Q_PROPERTY(KeepAwakeScope::Scope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(KeepAwakeScope::Scope heldScope READ heldScope NOTIFY heldScopeChanged)
    Q_PROPERTY(KeepAwakeScope::Scope autoScope READ autoScope WRITE setAutoScope NOTIFY autoScopeChanged)
    Q_PROPERTY(KeepAwakeScope::Scope autoHeldScope READ autoHeldScope NOTIFY autoHeldScopeChanged)
    Q_PROPERTY(bool lidAvailable READ lidAvailable NOTIFY lidAvailableChanged)
    Q_PROPERTY(bool lowBattery READ lowBattery NOTIFY lowBatteryChanged)
    Q_PROPERTY(qint64 watchedPid READ watchedPid NOTIFY watchedPidChanged)
    Q_PROPERTY(QString watchedProcess READ watchedProcess NOTIFY watchedPidChanged)

public:
    // The automatic side's triggers.
    enum Trigger { ExternalDisplay, ACPower, Apps };
    Q_ENUM(Trigger)

    struct Services
    {
        PowerAssertions &assertions;
        PowerSources &powerSources;
        ActiveDisplays &displays;
        RunningApps &apps;
        Clock &clock;
        Processes &processes;
        Notifications &notifications;
    };

    // Below this charge, on battery, keeping awake with the lid closed lets go.
    static constexpr int lowBatteryPercent = 20;

    explicit KeepAwakeManager(Services services, QObject *parent = nullptr);
    ~KeepAwakeManager() override;

    KeepAwakeMode::Mode mode() const { return m_mode; }
    std::optional<QDateTime> expiresAt() const { return m_expiresAt; }
    bool triggerExternalDisplay() const { return m_triggerExternalDisplay; }
    bool triggerACPower() const { return m_triggerACPower; }
    bool triggerApps() const { return m_triggerApps; }
    QSet<QString> watchedApps() const { return m_watchedApps; }
    QList<WatchableApp> availableApps() const { return m_availableApps; }
    bool autoActive() const { return m_autoActive; }
    QString triggerReason() const { return m_triggerReason; }
    uint32_t assertionID() const { return m_hold.id(); }
    uint32_t autoAssertionID() const { return m_autoHold.id(); }
    // The scopes asked for, and what holds now (the scope asked for while
    // nothing holds).
    KeepAwakeScope::Scope scope() const { return m_scope; }
    KeepAwakeScope::Scope heldScope() const { return m_hold.isHeld() ? m_hold.scope() : m_scope; }
    KeepAwakeScope::Scope autoScope() const { return m_autoScope; }
    KeepAwakeScope::Scope autoHeldScope() const { return m_autoHold.isHeld() ? m_autoHold.scope() : m_autoScope; }
    bool lidAvailable() const;
    // On battery below lowBatteryPercent, as last read while a lid scope was
    // asked for; published at every read.
    bool lowBattery() const { return m_lowBattery; }
    // The process the manual side lasts for, 0 for none, and its name.
    qint64 watchedPid() const { return m_watchedPid; }
    QString watchedProcess() const { return m_watchedProcess; }
    bool hasExpiryTimer() const { return bool(m_expiryTimer); }

    // The trigger switches change nothing until evaluate() runs.
    void setTriggerExternalDisplay(bool on);
    void setTriggerACPower(bool on);
    void setTriggerApps(bool on);
    // Without a lid, LidClosed is System. A new scope takes hold at once,
    // for the rest of a running period.
    void setScope(KeepAwakeScope::Scope scope);
    void setAutoScope(KeepAwakeScope::Scope scope);

    // The clock the expiry is measured on, for the countdown.
    Q_INVOKABLE QDateTime now() const;

    Q_INVOKABLE void set(KeepAwakeMode::Mode mode);
    Q_INVOKABLE void refreshAvailableApps();
    Q_INVOKABLE void toggleWatchedApp(const QString &id);
    Q_INVOKABLE void evaluate();

    // The manual side for the command line and the bus: keep scope awake for
    // a period (false when refused), while the process pid runs (false when
    // no such process runs, or refused), or no longer.
    Q_INVOKABLE bool start(KeepAwakeScope::Scope scope, KeepAwakeMode::Mode duration);
    Q_INVOKABLE bool startWhile(KeepAwakeScope::Scope scope, qint64 pid);
    Q_INVOKABLE void stop();
    // A trigger switched on or off, then evaluated.
    Q_INVOKABLE void setTrigger(KeepAwakeManager::Trigger trigger, bool on);
    // Watches an application or stops watching it, then evaluates.
    Q_INVOKABLE void setWatched(const QString &id, bool watched);
    // The triggers and watched applications a start takes up again,
    // evaluated once.
    void restoreAuto(bool externalDisplay, bool acPower, bool apps, const QSet<QString> &watched);

signals:
    void modeChanged();
    void expiresAtChanged();
    void triggerExternalDisplayChanged();
    void triggerACPowerChanged();
    void triggerAppsChanged();
    void watchedAppsChanged();
    void availableAppsChanged();
    void autoActiveChanged();
    void triggerReasonChanged();
    void scopeChanged();
    void heldScopeChanged();
    void autoScopeChanged();
    void autoHeldScopeChanged();
    void lidAvailableChanged();
    void lowBatteryChanged();
    void watchedPidChanged();

private:
    enum class LetGo { Expired, ProcessEnded, LowBattery };

    void registerObservers();
    void createAutoAssertion();
    bool isOnACPower();
    void scheduleExpiry(int seconds);
    void expire();
    void letGo(LetGo why);
    void manualHoldChanged();
    void endWatch();
    KeepAwakeScope::Scope possible(KeepAwakeScope::Scope scope) const;
    KeepAwakeScope::Scope autoScopeNow() const;
    bool batteryMatters() const;
    void updateBatteryWatch();
    void checkBattery();
    void batteryRead(bool low, int percent);
    void publishMode(KeepAwakeMode::Mode mode);
    void publishExpiresAt(std::optional<QDateTime> at);
    QDateTime expiresAtValue() const { return m_expiresAt.value_or(QDateTime()); }
    QStringList watchedAppsList() const;
    QVariantList availableAppsList() const;

    Services m_services;

    KeepAwakeMode::Mode m_mode = KeepAwakeMode::Off;
    std::optional<QDateTime> m_expiresAt;
    KeepAwakeScope::Scope m_scope = KeepAwakeScope::Screen;
    AwakeHold m_hold;
    std::unique_ptr<Timer> m_expiryTimer;
    std::unique_ptr<ProcessWatch> m_watch;
    qint64 m_watchedPid = 0;
    QString m_watchedProcess;

    bool m_triggerExternalDisplay = false;
    bool m_triggerACPower = false;
    bool m_triggerApps = false;
    QSet<QString> m_watchedApps;
    QList<WatchableApp> m_availableApps;
    bool m_autoActive = false;
    QString m_triggerReason;
    KeepAwakeScope::Scope m_autoScope = KeepAwakeScope::Screen;
    AwakeHold m_autoHold;

    // The battery is read off the main thread, while a lid scope is asked for.
    bool m_lowBattery = false;
    bool m_batteryReading = false;
    std::unique_ptr<Timer> m_batteryTimer;
    QThreadPool m_batteryQueue;
};
