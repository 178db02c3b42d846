/*
 * Runs two separate keep-awakes: a manual one in m_hold, set by mode, scope, a timer or a watched
 * process, and an automatic one in m_autoHold, held while any trigger applies (two displays, AC
 * power, a watched app running). System events queue evaluate(), which recomputes the trigger
 * reason and takes or releases the automatic hold. While either hold covers a closed lid, a timer
 * and power-source changes read the battery on a worker thread. A low reading ends the manual lid
 * hold with a notification and lowers the automatic one to System.
 */
#include "keepawakemanager.h"

#include "batteryreader.h"
#include "platform/activedisplays.h"
#include "platform/clock.h"
#include "platform/notifications.h"
#include "platform/powerassertions.h"
#include "platform/powersources.h"
#include "platform/processes.h"
#include "platform/runningapps.h"

#include <QCollator>
#include <QVariantMap>
#include <algorithm>

using namespace std::chrono_literals;
using KeepAwakeScope::Scope;

namespace {

// While a lid scope is asked for, the battery is read this often, and at
// every power-source change.
constexpr auto batteryInterval = 60s;

// Timed modes map to seconds; Indefinite and every other mode give nothing, meaning no timeout.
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

KeepAwakeManager::KeepAwakeManager(Services services, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_hold(services.assertions, QStringLiteral("Tavlo Keep Awake")),
      m_autoHold(services.assertions, QStringLiteral("Tavlo Auto Awake"))
{
    // A single worker thread, freed after a second idle, so battery reads never overlap.
    m_batteryQueue.setObjectName(QStringLiteral("com.tavlo.keepawake"));
    m_batteryQueue.setMaxThreadCount(1);
    m_batteryQueue.setExpiryTimeout(1000);
    connect(&m_hold, &AwakeHold::changed, this, &KeepAwakeManager::manualHoldChanged);
    connect(&m_autoHold, &AwakeHold::changed, this, &KeepAwakeManager::autoHeldScopeChanged);
    registerObservers();
    refreshAvailableApps();
    // One evaluation at construction, so triggers already in effect take hold without waiting for
    // a system event.
    evaluate();
}

KeepAwakeManager::~KeepAwakeManager()
{
    // The observers go with this object's connections; a battery read in
    // flight finishes here and its answer finds no manager.
    m_batteryQueue.waitForDone();
    m_hold.release();
    m_autoHold.release();
    m_expiryTimer.reset();
}

QDateTime KeepAwakeManager::now() const
{
    return m_services.clock.now();
}

bool KeepAwakeManager::lidAvailable() const
{
    return m_services.assertions.hasLid();
}

Scope KeepAwakeManager::possible(Scope scope) const
{
    // LidClosed becomes System when the assertions report no lid; other scopes pass through
    // unchanged.
    return scope == KeepAwakeScope::LidClosed && !lidAvailable() ? KeepAwakeScope::System : scope;
}

void KeepAwakeManager::set(KeepAwakeMode::Mode mode)
{
    // Each call starts from nothing: the old hold, timer and watched process go first, so
    // switching from a timed mode to Indefinite drops the expiry.
    m_hold.release();
    m_expiryTimer.reset();
    endWatch();
    publishMode(mode);
    publishExpiresAt(std::nullopt);
    if (mode == KeepAwakeMode::Off) {
        emit heldScopeChanged();
        updateBatteryWatch();
        return;
    }

    const auto seconds = duration(mode);
    // Refused outright: the mode reverts to Off, while m_scope keeps the scope that was asked for.
    if (!m_hold.hold(possible(m_scope), seconds)) {
        publishMode(KeepAwakeMode::Off);
        emit heldScopeChanged();
        return;
    }
    emit heldScopeChanged();
    if (seconds) {
        // For example OneHour publishes an expiry one hour from now and arms a 3600 s timer.
        publishExpiresAt(m_services.clock.now().addSecs(*seconds));
        scheduleExpiry(*seconds);
    }
    updateBatteryWatch();
}

bool KeepAwakeManager::start(Scope scope, KeepAwakeMode::Mode duration)
{
    m_scope = possible(scope);
    emit scopeChanged();
    set(duration);
    // True only when set() kept the requested mode, that is, when the hold was granted; Off always
    // returns true.
    return m_mode == duration;
}

bool KeepAwakeManager::startWhile(Scope scope, qint64 pid)
{
    // The watch is made first, so an unknown pid leaves the current keep-awake untouched.
    std::unique_ptr<ProcessWatch> watch = m_services.processes.watch(pid);
    if (!watch)
        return false;
    const QString name = m_services.processes.name(pid).value_or(QString());
    // start() ends any previous watch through endWatch(), so the new one is attached only after
    // it.
    if (!start(scope, KeepAwakeMode::Indefinite))
        return false;
    m_watch = std::move(watch);
    connect(m_watch.get(), &ProcessWatch::ended, this, [this] { letGo(LetGo::ProcessEnded); });
    m_watchedPid = pid;
    m_watchedProcess = name;
    emit watchedPidChanged();
    return true;
}

void KeepAwakeManager::stop()
{
    set(KeepAwakeMode::Off);
}

void KeepAwakeManager::setScope(Scope scope)
{
    m_scope = possible(scope);
    emit scopeChanged();
    if (m_mode == KeepAwakeMode::Off) {
        emit heldScopeChanged();
        return;
    }
    // The period goes on to its end; only what holds changes.
    std::optional<int> left;
    if (m_expiresAt)
        left = int(std::max<qint64>(1, m_services.clock.now().secsTo(*m_expiresAt)));
    // hold() releases first, so on refusal nothing holds and the manager returns to Off.
    if (!m_hold.hold(m_scope, left)) {
        m_expiryTimer.reset();
        endWatch();
        publishExpiresAt(std::nullopt);
        publishMode(KeepAwakeMode::Off);
    }
    emit heldScopeChanged();
    updateBatteryWatch();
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
    letGo(LetGo::Expired);
}

void KeepAwakeManager::letGo(LetGo why)
{
    // Taken before release(), which resets the scope to Screen.
    const bool lid = m_hold.isHeld() && m_hold.scope() == KeepAwakeScope::LidClosed;
    m_hold.release();
    // Deleting the timer or the watch from its own signal is not safe: let
    // them go later.
    if (m_expiryTimer) {
        m_expiryTimer->stop();
        // release() empties the pointer at once while the object itself lives until control
        // returns to the event loop.
        m_expiryTimer.release()->deleteLater();
    }
    if (m_watch)
        m_watch.release()->deleteLater();
    // Cleared by hand rather than through endWatch(), which would delete the watch at once.
    if (m_watchedPid != 0) {
        m_watchedPid = 0;
        m_watchedProcess.clear();
        emit watchedPidChanged();
    }
    publishExpiresAt(std::nullopt);
    publishMode(KeepAwakeMode::Off);
    emit heldScopeChanged();
    updateBatteryWatch();
    // The panel is out of sight with the lid closed.
    if (!lid)
        return;
    const QString after = tr("Closing the lid now puts the computer to sleep.");
    QString reason;
    switch (why) {
    case LetGo::Expired:
        reason = tr("The time you chose is up.");
        break;
    case LetGo::ProcessEnded:
        reason = tr("The program it waited for has ended.");
        break;
    case LetGo::LowBattery:
        reason = tr("The battery is below %1%.").arg(lowBatteryPercent);
        break;
    }
    m_services.notifications.notify(tr("Keep Awake is off"), reason + u' ' + after);
}

void KeepAwakeManager::endWatch()
{
    m_watch.reset();
    if (m_watchedPid == 0)
        return;
    m_watchedPid = 0;
    m_watchedProcess.clear();
    emit watchedPidChanged();
}

void KeepAwakeManager::manualHoldChanged()
{
    // Lost entirely: the same cleanup as a refused start. A weaker hold keeps its mode and expiry.
    if (!m_hold.isHeld()) {
        // As if it had been refused at once: back to Off.
        m_expiryTimer.reset();
        endWatch();
        publishExpiresAt(std::nullopt);
        publishMode(KeepAwakeMode::Off);
    }
    emit heldScopeChanged();
    updateBatteryWatch();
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

void KeepAwakeManager::setAutoScope(Scope scope)
{
    m_autoScope = possible(scope);
    emit autoScopeChanged();
    if (m_autoActive)
        m_autoHold.hold(autoScopeNow());
    emit autoHeldScopeChanged();
    updateBatteryWatch();
}

Scope KeepAwakeManager::autoScopeNow() const
{
    const Scope scope = possible(m_autoScope);
    // While the battery is low the automatic hold never asks for the lid.
    return scope == KeepAwakeScope::LidClosed && m_lowBattery ? KeepAwakeScope::System : scope;
}

void KeepAwakeManager::registerObservers()
{
    // Each system event asks for one evaluation later on the main thread;
    // a queued call to a manager that is gone is dropped.
    connect(&m_services.displays, &ActiveDisplays::reconfigured, this, &KeepAwakeManager::evaluate,
            Qt::QueuedConnection);
    // Power-source changes are connected twice: here for the AC trigger, and below to checkBattery
    // for the low-battery rule.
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
    connect(&m_services.powerSources, &PowerSources::changed, this, &KeepAwakeManager::checkBattery,
            Qt::QueuedConnection);
    connect(&m_services.assertions, &PowerAssertions::hasLidChanged, this, &KeepAwakeManager::lidAvailableChanged);
}

void KeepAwakeManager::refreshAvailableApps()
{
    const std::optional<QString> own = m_services.apps.ownBundleIdentifier();
    QList<WatchableApp> apps;
    QSet<QString> seen;
    for (const RunningApplication &app : m_services.apps.runningApplications()) {
        // Only regular apps with an identifier and a name, not this app's own bundle, and each
        // identifier once, the first seen winning.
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
    // Case-insensitive, locale-aware order by name; stable, so equal names keep the running-apps
    // order.
    std::stable_sort(apps.begin(), apps.end(), [&collator](const WatchableApp &a, const WatchableApp &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    m_availableApps = apps;
    emit availableAppsChanged();
}

void KeepAwakeManager::toggleWatchedApp(const QString &id)
{
    // remove() is false when the id was absent, so one call toggles membership.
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
    // Two or more active displays count as an external one.
    if (m_triggerExternalDisplay && m_services.displays.activeDisplayCount() >= 2)
        reasons.append(QStringLiteral("external display"));
    if (m_triggerACPower && isOnACPower())
        reasons.append(QStringLiteral("power adapter"));
    if (m_triggerApps && !m_watchedApps.isEmpty()) {
        for (const RunningApplication &app : m_services.apps.runningApplications()) {
            if (app.bundleIdentifier && m_watchedApps.contains(*app.bundleIdentifier)) {
                // Only the first matching app is named, so several watched apps add one reason.
                reasons.append(app.localizedName.value_or(QStringLiteral("app")));
                break;
            }
        }
    }

    // For example display and adapter triggers give "external display, power adapter"; empty means
    // the automatic hold is not wanted.
    m_triggerReason = reasons.join(QStringLiteral(", "));
    emit triggerReasonChanged();
    m_autoActive = !reasons.isEmpty();
    emit autoActiveChanged();

    if (m_autoActive) {
        createAutoAssertion();
    } else if (m_autoHold.isHeld()) {
        m_autoHold.release();
        emit autoHeldScopeChanged();
    }
    updateBatteryWatch();
}

void KeepAwakeManager::createAutoAssertion()
{
    // An existing hold is kept; scope changes reach it through setAutoScope and batteryRead
    // instead.
    if (m_autoHold.isHeld())
        return;
    m_autoHold.hold(autoScopeNow());
    emit autoHeldScopeChanged();
}

bool KeepAwakeManager::batteryMatters() const
{
    // The automatic half looks at the requested scope, not the held one, so a hold lowered to
    // System for low battery keeps the watch going and can get the lid back later.
    return (m_hold.isHeld() && m_hold.scope() == KeepAwakeScope::LidClosed)
           || (m_autoActive && possible(m_autoScope) == KeepAwakeScope::LidClosed);
}

void KeepAwakeManager::updateBatteryWatch()
{
    if (!batteryMatters()) {
        m_batteryTimer.reset();
        return;
    }
    // Already watching: a second timer would double the reads.
    if (m_batteryTimer)
        return;
    m_batteryTimer = m_services.clock.createTimer();
    connect(m_batteryTimer.get(), &Timer::fired, this, &KeepAwakeManager::checkBattery);
    m_batteryTimer->start(batteryInterval, true, 5s);
    // The first read runs now rather than a whole interval later.
    checkBattery();
}

void KeepAwakeManager::checkBattery()
{
    // A read in flight absorbs further requests; the flag is cleared on the main thread before the
    // result is applied.
    if (!batteryMatters() || m_batteryReading)
        return;
    m_batteryReading = true;
    // The destructor waits for the read, so the worker may name the manager.
    m_batteryQueue.start([this] {
        const BatteryReader::PowerSourceInfo info = BatteryReader::powerSourceInfo(m_services.powerSources);
        // A missing percent counts as full, so an unreadable battery is never low.
        const int percent = info.percent.value_or(100);
        // Low needs both: no external power and a charge below lowBatteryPercent.
        const bool low = !info.isPluggedIn && percent < lowBatteryPercent;
        QMetaObject::invokeMethod(
            this,
            [this, low, percent] {
                m_batteryReading = false;
                batteryRead(low, percent);
            },
            Qt::QueuedConnection);
    });
}

void KeepAwakeManager::batteryRead(bool low, int percent)
{
    // Published at every read, changed or not.
    const bool changed = low != m_lowBattery;
    m_lowBattery = low;
    emit lowBatteryChanged();
    if (low && m_hold.isHeld() && m_hold.scope() == KeepAwakeScope::LidClosed)
        letGo(LetGo::LowBattery);
    if (m_autoHold.isHeld()) {
        if (low && m_autoHold.scope() == KeepAwakeScope::LidClosed) {
            // Lowered rather than released: the automatic keep-awake goes on without the lid.
            m_autoHold.hold(KeepAwakeScope::System);
            emit autoHeldScopeChanged();
            m_services.notifications.notify(
                tr("Auto Keep Awake lets the lid go"),
                tr("The battery is at %1%. Closing the lid now puts the computer to sleep.").arg(percent));
        } else if (changed && !low && autoScopeNow() == KeepAwakeScope::LidClosed) {
            // Restored only when the battery has just recovered and the chosen automatic scope,
            // with a lid present, is still LidClosed.
            m_autoHold.hold(KeepAwakeScope::LidClosed);
            emit autoHeldScopeChanged();
        }
    }
    // A let-go or lowered hold may end the need for the watch, and this then stops the timer.
    updateBatteryWatch();
}

QStringList KeepAwakeManager::watchedAppsList() const
{
    // Sorted, since QSet has no defined order and QML should see a stable list.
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
