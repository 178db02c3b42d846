#include "keepawakemanager.h"

#include "platform/activedisplays.h"
#include "platform/clock.h"
#include "platform/powerassertions.h"
#include "platform/powersources.h"
#include "platform/runningapps.h"

#include <QCollator>
#include <QVariantMap>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString displaySleepType = QStringLiteral("PreventUserIdleDisplaySleep");

std::optional<int> duration(KeepAwakeMode::Mode mode)
{
    switch (mode) {
    case KeepAwakeMode::ThirtyMinutes:
        return 1800;
    case KeepAwakeMode::OneHour:
        return 3600;
    case KeepAwakeMode::TwoHours:
        return 7200;
    default:
        return std::nullopt;
    }
}

} // namespace

KeepAwakeManager::KeepAwakeManager(Services services, QObject *parent) : QObject(parent), m_services(services)
{
    connect(&m_services.assertions, &PowerAssertions::lost, this, &KeepAwakeManager::assertionLost);
    registerObservers();
    refreshAvailableApps();
    evaluate();
}

KeepAwakeManager::~KeepAwakeManager()
{
    // The observers go with this object's connections.
    if (m_assertionID != 0) {
        m_services.assertions.releaseAssertion(m_assertionID);
        m_assertionID = 0;
    }
    if (m_autoAssertionID != 0) {
        m_services.assertions.releaseAssertion(m_autoAssertionID);
        m_autoAssertionID = 0;
    }
    m_expiryTimer.reset();
}

QDateTime KeepAwakeManager::now() const
{
    return m_services.clock.now();
}

void KeepAwakeManager::set(KeepAwakeMode::Mode mode)
{
    if (m_assertionID != 0) {
        m_services.assertions.releaseAssertion(m_assertionID);
        m_assertionID = 0;
    }
    m_expiryTimer.reset();
    publishMode(mode);
    publishExpiresAt(std::nullopt);
    if (mode == KeepAwakeMode::Off)
        return;

    const auto seconds = duration(mode);
    QVariantMap properties{{QStringLiteral("AssertType"), displaySleepType},
                           {QStringLiteral("AssertName"), QStringLiteral("Tavlo Keep Awake")}};
    if (seconds)
        properties.insert(QStringLiteral("TimeoutSeconds"), *seconds);

    uint32_t id = 0;
    if (m_services.assertions.createAssertion(properties, id) != 0) {
        publishMode(KeepAwakeMode::Off);
        return;
    }
    m_assertionID = id;
    if (seconds) {
        publishExpiresAt(m_services.clock.now().addSecs(*seconds));
        scheduleExpiry(*seconds);
    }
}

void KeepAwakeManager::scheduleExpiry(int seconds)
{
    m_expiryTimer = m_services.clock.createTimer();
    // The timer belongs to this object, so it cannot fire for a manager
    // that is gone.
    connect(m_expiryTimer.get(), &Timer::fired, this, &KeepAwakeManager::expire);
    m_expiryTimer->start(std::chrono::seconds(seconds), false, 1s);
}

void KeepAwakeManager::expire()
{
    if (m_assertionID != 0) {
        m_services.assertions.releaseAssertion(m_assertionID);
        m_assertionID = 0;
    }
    // Deleting the timer from its own signal is not safe: let it go later.
    if (m_expiryTimer) {
        m_expiryTimer->stop();
        m_expiryTimer.release()->deleteLater();
    }
    publishExpiresAt(std::nullopt);
    publishMode(KeepAwakeMode::Off);
}

void KeepAwakeManager::assertionLost(uint32_t id)
{
    if (id == 0)
        return;
    if (id == m_assertionID) {
        // As if it had been refused at once: back to Off.
        m_assertionID = 0;
        m_expiryTimer.reset();
        publishExpiresAt(std::nullopt);
        publishMode(KeepAwakeMode::Off);
    } else if (id == m_autoAssertionID) {
        // The next evaluation asks again.
        m_autoAssertionID = 0;
    }
}

void KeepAwakeManager::publishMode(KeepAwakeMode::Mode mode)
{
    m_mode = mode;
    emit modeChanged();
}

void KeepAwakeManager::publishExpiresAt(std::optional<QDateTime> at)
{
    m_expiresAt = at;
    emit expiresAtChanged();
}

void KeepAwakeManager::setTriggerExternalDisplay(bool on)
{
    m_triggerExternalDisplay = on;
    emit triggerExternalDisplayChanged();
}

void KeepAwakeManager::setTriggerACPower(bool on)
{
    m_triggerACPower = on;
    emit triggerACPowerChanged();
}

void KeepAwakeManager::setTriggerApps(bool on)
{
    m_triggerApps = on;
    emit triggerAppsChanged();
}

void KeepAwakeManager::registerObservers()
{
    // Each system event asks for one evaluation later on the main thread;
    // a queued call to a manager that is gone is dropped.
    connect(&m_services.displays, &ActiveDisplays::reconfigured, this, &KeepAwakeManager::evaluate,
            Qt::QueuedConnection);
    connect(&m_services.powerSources, &PowerSources::changed, this, &KeepAwakeManager::evaluate,
            Qt::QueuedConnection);
    connect(
        &m_services.apps, &RunningApps::launched, this,
        [this] {
            refreshAvailableApps();
            evaluate();
        },
        Qt::QueuedConnection);
    connect(&m_services.apps, &RunningApps::terminated, this, &KeepAwakeManager::evaluate, Qt::QueuedConnection);
}

void KeepAwakeManager::refreshAvailableApps()
{
    const std::optional<QString> own = m_services.apps.ownBundleIdentifier();
    QList<WatchableApp> apps;
    QSet<QString> seen;
    for (const RunningApplication &app : m_services.apps.runningApplications()) {
        if (app.activationPolicy != RunningApplication::Regular || !app.bundleIdentifier)
            continue;
        if (own && *app.bundleIdentifier == *own)
            continue;
        if (!app.localizedName || seen.contains(*app.bundleIdentifier))
            continue;
        seen.insert(*app.bundleIdentifier);
        apps.append({*app.bundleIdentifier, *app.localizedName});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(apps.begin(), apps.end(), [&collator](const WatchableApp &a, const WatchableApp &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    m_availableApps = apps;
    emit availableAppsChanged();
}

void KeepAwakeManager::toggleWatchedApp(const QString &id)
{
    if (!m_watchedApps.remove(id))
        m_watchedApps.insert(id);
    emit watchedAppsChanged();
    evaluate();
}

void KeepAwakeManager::setTrigger(Trigger trigger, bool on)
{
    switch (trigger) {
    case ExternalDisplay:
        setTriggerExternalDisplay(on);
        break;
    case ACPower:
        setTriggerACPower(on);
        break;
    case Apps:
        setTriggerApps(on);
        break;
    }
    evaluate();
}

void KeepAwakeManager::setWatched(const QString &id, bool watched)
{
    if (watched)
        m_watchedApps.insert(id);
    else
        m_watchedApps.remove(id);
    emit watchedAppsChanged();
    evaluate();
}

void KeepAwakeManager::restoreAuto(bool externalDisplay, bool acPower, bool apps, const QSet<QString> &watched)
{
    setTriggerExternalDisplay(externalDisplay);
    setTriggerACPower(acPower);
    setTriggerApps(apps);
    m_watchedApps = watched;
    emit watchedAppsChanged();
    evaluate();
}

bool KeepAwakeManager::isOnACPower()
{
    return m_services.powerSources.providingPowerSourceType() == QStringLiteral("AC Power");
}

void KeepAwakeManager::evaluate()
{
    QStringList reasons;
    if (m_triggerExternalDisplay && m_services.displays.activeDisplayCount() >= 2)
        reasons.append(QStringLiteral("external display"));
    if (m_triggerACPower && isOnACPower())
        reasons.append(QStringLiteral("power adapter"));
    if (m_triggerApps && !m_watchedApps.isEmpty()) {
        for (const RunningApplication &app : m_services.apps.runningApplications()) {
            if (app.bundleIdentifier && m_watchedApps.contains(*app.bundleIdentifier)) {
                reasons.append(app.localizedName.value_or(QStringLiteral("app")));
                break;
            }
        }
    }

    m_triggerReason = reasons.join(QStringLiteral(", "));
    emit triggerReasonChanged();
    m_autoActive = !reasons.isEmpty();
    emit autoActiveChanged();

    if (m_autoActive) {
        createAutoAssertion();
    } else if (m_autoAssertionID != 0) {
        m_services.assertions.releaseAssertion(m_autoAssertionID);
        m_autoAssertionID = 0;
    }
}

void KeepAwakeManager::createAutoAssertion()
{
    if (m_autoAssertionID != 0)
        return;
    uint32_t id = 0;
    const QVariantMap properties{{QStringLiteral("AssertType"), displaySleepType},
                                 {QStringLiteral("AssertName"), QStringLiteral("Tavlo Auto Awake")}};
    if (m_services.assertions.createAssertion(properties, id) == 0)
        m_autoAssertionID = id;
}

QStringList KeepAwakeManager::watchedAppsList() const
{
    QStringList list(m_watchedApps.begin(), m_watchedApps.end());
    list.sort();
    return list;
}

QVariantList KeepAwakeManager::availableAppsList() const
{
    QVariantList list;
    for (const WatchableApp &app : m_availableApps)
        list.append(QVariantMap{{QStringLiteral("id"), app.id}, {QStringLiteral("name"), app.name}});
    return list;
}
