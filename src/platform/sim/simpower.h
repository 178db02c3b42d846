#pragma once

#include "platform/activedisplays.h"
#include "platform/powerassertions.h"
#include "platform/powersources.h"
#include "platform/runningapps.h"

#include <QMutex>

// The simulated battery and power sources. Tests set any field, junk
// included; the battery reads come from the battery thread, so every read
// and write goes through the lock.
class SimPowerSources : public PowerSources
{
    Q_OBJECT
public:
    std::optional<QList<std::optional<QVariantMap>>> powerSourceDescriptions() override;
    QVariantMap smartBatteryProperties() override;
    std::optional<int> systemHealthPercent() override;
    std::optional<QString> providingPowerSourceType() override;

    void setDescriptions(std::optional<QList<std::optional<QVariantMap>>> descriptions);
    void setBatteryProperties(QVariantMap properties);
    void setHealthPercent(std::optional<int> percent);
    // Sets the providing type and tells the observers, as a power change does.
    void setProvidingType(std::optional<QString> type);
    int reads() const;

    // A charging laptop battery on the adapter.
    void addDemoBattery();

private:
    mutable QMutex m_lock;
    std::optional<QList<std::optional<QVariantMap>>> m_descriptions;
    QVariantMap m_properties;
    std::optional<int> m_health;
    std::optional<QString> m_providing;
    int m_reads = 0;
};

// Assertions are recorded; tests can refuse the next ones, or lose one that
// was made, as a desktop that refuses it later does.
class SimAssertions : public PowerAssertions
{
    Q_OBJECT
public:
    struct Assertion
    {
        uint32_t id;
        QVariantMap properties;
    };

    int createAssertion(const QVariantMap &properties, uint32_t &id) override;
    void releaseAssertion(uint32_t id) override;
    bool hasLid() const override { return lid; }
    // Forgets a held assertion and tells its owner.
    void lose(uint32_t id);
    // The held assertion of this type, if any (the last one made).
    const Assertion *find(const char *type) const;
    // Sets whether there is a lid and tells the owner.
    void setLid(bool hasLid);

    QList<Assertion> held;       // in creation order
    // "create <name>", "release <name>", "lose <name>"; for a type other than
    // the display's, the type follows the name: "create <name> <type>".
    QStringList log;
    int refuseWith = 0;          // non-zero: every creation fails with it
    QStringList refuseTypes;     // creations of these types fail
    int creations = 0;
    bool lid = false;

private:
    uint32_t m_next = 100;
};

class SimActiveDisplays : public ActiveDisplays
{
    Q_OBJECT
public:
    int activeDisplayCount() override { return count; }
    // Sets the count and calls the observers once per call, as the system does.
    void setCount(int value);

    int count = 1;
};

class SimRunningApps : public RunningApps
{
    Q_OBJECT
public:
    QList<RunningApplication> runningApplications() override { return apps; }
    std::optional<QString> ownBundleIdentifier() override { return own; }

    void launch(RunningApplication app);
    // Quits every instance with this identifier.
    void quit(const QString &bundleIdentifier);

    QList<RunningApplication> apps;
    std::optional<QString> own = QStringLiteral("tavlo");
};
