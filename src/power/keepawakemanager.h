#pragma once

#include "keepawakemode.h"
#include "watchableapp.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class ActiveDisplays;
class Clock;
class PowerAssertions;
class PowerSources;
class RunningApps;
class Timer;

// Keeps the display awake: by hand for a chosen period (one assertion with
// an expiry timer), and by itself while a switched-on trigger applies (a
// second, independent assertion).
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
    };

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
    uint32_t assertionID() const { return m_assertionID; }
    uint32_t autoAssertionID() const { return m_autoAssertionID; }
    bool hasExpiryTimer() const { return bool(m_expiryTimer); }

    // The trigger switches change nothing until evaluate() runs.
    void setTriggerExternalDisplay(bool on);
    void setTriggerACPower(bool on);
    void setTriggerApps(bool on);

    // The clock the expiry is measured on, for the countdown.
    Q_INVOKABLE QDateTime now() const;

    Q_INVOKABLE void set(KeepAwakeMode::Mode mode);
    Q_INVOKABLE void refreshAvailableApps();
    Q_INVOKABLE void toggleWatchedApp(const QString &id);
    Q_INVOKABLE void evaluate();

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

private:
    void registerObservers();
    void createAutoAssertion();
    bool isOnACPower();
    void scheduleExpiry(int seconds);
    void expire();
    void assertionLost(uint32_t id);
    void publishMode(KeepAwakeMode::Mode mode);
    void publishExpiresAt(std::optional<QDateTime> at);
    QDateTime expiresAtValue() const { return m_expiresAt.value_or(QDateTime()); }
    QStringList watchedAppsList() const;
    QVariantList availableAppsList() const;

    Services m_services;

    KeepAwakeMode::Mode m_mode = KeepAwakeMode::Off;
    std::optional<QDateTime> m_expiresAt;
    uint32_t m_assertionID = 0;
    std::unique_ptr<Timer> m_expiryTimer;

    bool m_triggerExternalDisplay = false;
    bool m_triggerACPower = false;
    bool m_triggerApps = false;
    QSet<QString> m_watchedApps;
    QList<WatchableApp> m_availableApps;
    bool m_autoActive = false;
    QString m_triggerReason;
    uint32_t m_autoAssertionID = 0;
};
