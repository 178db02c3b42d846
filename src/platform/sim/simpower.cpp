/*
 * Simulates power sources, power assertions, active displays and running apps as in-memory state
 * that tests set and read. SimPowerSources takes m_lock in every accessor. SimAssertions hands out
 * increasing ids, keeps held assertions in creation order and logs each create, refuse, release
 * and loss. The setters for lid, display count and app list emit their signals on every call,
 * whether or not anything changed.
 */
#include "simpower.h"

std::optional<QList<std::optional<QVariantMap>>> SimPowerSources::powerSourceDescriptions()
{
    QMutexLocker locker(&m_lock);
    // Only this getter is counted by reads().
    ++m_reads;
    return m_descriptions;
}

QVariantMap SimPowerSources::smartBatteryProperties()
{
    QMutexLocker locker(&m_lock);
    return m_properties;
}

std::optional<int> SimPowerSources::systemHealthPercent()
{
    QMutexLocker locker(&m_lock);
    return m_health;
}

std::optional<QString> SimPowerSources::providingPowerSourceType()
{
    QMutexLocker locker(&m_lock);
    return m_providing;
}

void SimPowerSources::setDescriptions(std::optional<QList<std::optional<QVariantMap>>> descriptions)
{
    QMutexLocker locker(&m_lock);
    m_descriptions = std::move(descriptions);
}

void SimPowerSources::setBatteryProperties(QVariantMap properties)
{
    QMutexLocker locker(&m_lock);
    m_properties = std::move(properties);
}

void SimPowerSources::setHealthPercent(std::optional<int> percent)
{
    QMutexLocker locker(&m_lock);
    m_health = percent;
}

void SimPowerSources::setProvidingType(std::optional<QString> type)
{
    {
        QMutexLocker locker(&m_lock);
        m_providing = std::move(type);
    }
    // The signal is emitted after the lock is released, so a slot that calls a getter doesn't
    // block on the mutex. The other setters emit nothing.
    emit changed();
}

int SimPowerSources::reads() const
{
    QMutexLocker locker(&m_lock);
    return m_reads;
}

void SimPowerSources::addDemoBattery()
{
    // One description: 87 of 100, charging, on AC power.
    setDescriptions(QList<std::optional<QVariantMap>>{QVariantMap{
        {QStringLiteral("Current Capacity"), 87},
        {QStringLiteral("Max Capacity"), 100},
        {QStringLiteral("Is Charging"), true},
        {QStringLiteral("Power Source State"), QStringLiteral("AC Power")}}});
    setBatteryProperties({{QStringLiteral("IsCharging"), true},
                          {QStringLiteral("ExternalConnected"), true},
                          {QStringLiteral("CycleCount"), 212},
                          {QStringLiteral("CurrentCapacity"), 4350},
                          {QStringLiteral("MaxCapacity"), 5000},
                          {QStringLiteral("DesignCapacity"), 5500},
                          {QStringLiteral("Temperature"), 3046},
                          {QStringLiteral("Voltage"), 12600},
                          {QStringLiteral("Amperage"), 1450}});
    setProvidingType(QStringLiteral("AC Power"));
}

namespace {

// The name, and the type unless it is the display's.
QString describe(const QVariantMap &properties)
{
    const QString name = properties.value(QStringLiteral("AssertName")).toString();
    const QString type = properties.value(QStringLiteral("AssertType")).toString();
    return type == QLatin1String(AssertionType::display) ? name : name + u' ' + type;
}

} // namespace

int SimAssertions::createAssertion(const QVariantMap &properties, uint32_t &id)
{
    ++creations;
    // A non-zero refuseWith refuses every type with that code; otherwise a listed type is refused
    // with 1. On refusal, id is left untouched.
    if (refuseWith != 0 || refuseTypes.contains(properties.value(QStringLiteral("AssertType")).toString())) {
        log.append(QStringLiteral("refuse ") + describe(properties));
        return refuseWith != 0 ? refuseWith : 1;
    }
    // Ids come from m_next and are never reused, even after a release.
    id = m_next++;
    held.append({id, properties});
    log.append(QStringLiteral("create ") + describe(properties));
    return 0;
}

void SimAssertions::releaseAssertion(uint32_t id)
{
    // Removes the first held assertion with this id; an unknown id is only logged.
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (held[i].id == id) {
            log.append(QStringLiteral("release ") + describe(held[i].properties));
            held.removeAt(i);
            return;
        }
    }
    log.append(QStringLiteral("release unknown"));
}

// Works like a release but also emits lost; an unknown id does nothing, not even a log line.
void SimAssertions::lose(uint32_t id)
{
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (held[i].id == id) {
            log.append(QStringLiteral("lose ") + describe(held[i].properties));
            held.removeAt(i);
            emit lost(id);
            return;
        }
    }
}

const SimAssertions::Assertion *SimAssertions::find(const char *type) const
{
    // The search runs from the end, so the newest held assertion of the type wins. The pointer is
    // into held and lasts only until held changes.
    for (qsizetype i = held.size() - 1; i >= 0; --i) {
        if (held[i].properties.value(QStringLiteral("AssertType")).toString() == QLatin1String(type))
            return &held[i];
    }
    return nullptr;
}

void SimAssertions::setLid(bool hasLid)
{
    lid = hasLid;
    emit hasLidChanged();
}

void SimActiveDisplays::setCount(int value)
{
    count = value;
    emit reconfigured();
}

void SimRunningApps::launch(RunningApplication app)
{
    apps.append(std::move(app));
    emit launched();
}

void SimRunningApps::quit(const QString &bundleIdentifier)
{
    // Removes every app with that identifier and emits terminated even when none matched.
    apps.removeIf([&](const RunningApplication &app) { return app.bundleIdentifier == bundleIdentifier; });
    emit terminated();
}
