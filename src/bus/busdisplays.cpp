#include "busdisplays.h"

#include "busservice.h"
#include "common/devicepick.h"
#include "displays/displaymanager.h"
#include "platform/activedisplays.h"

#include <QTimer>
#include <cmath>

namespace {
// A monitor that never answers holds a list no longer than this.
constexpr int readPatienceMs = 3000;

bool validLevel(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}
} // namespace

BusDisplays::BusDisplays(BusService &service, DisplayManager &displays, ActiveDisplays &screens)
    : QDBusAbstractAdaptor(&service), m_service(service), m_displays(displays)
{
    setAutoRelaySignals(false);
    connect(&screens, &ActiveDisplays::reconfigured, this, [this] { m_stale = true; });
    connect(&displays, &DisplayManager::displaysChanged, this, &BusDisplays::readsMayHaveEnded);
    m_service.watchProperties(interfaceName, [this] {
        return QVariantMap{{QStringLiteral("Displays"), QVariant::fromValue(rows())},
                           {QStringLiteral("Sync"), sync()}};
    });
    const auto changed = [this] { m_service.changed(interfaceName); };
    connect(&displays, &DisplayManager::displaysChanged, this, changed);
    connect(&displays, &DisplayManager::syncEnabledChanged, this, changed);
}

QList<QVariantMap> BusDisplays::rows() const
{
    QList<QVariantMap> list;
    for (const DisplayBrightness &row : m_displays.displays())
        list.append({{QStringLiteral("id"), uint(row.id)},
                     {QStringLiteral("name"), row.name},
                     {QStringLiteral("kind"), row.badge},
                     {QStringLiteral("builtin"), row.isBuiltin},
                     {QStringLiteral("level"), row.brightness}});
    return list;
}

bool BusDisplays::sync() const
{
    return m_displays.syncEnabled();
}

void BusDisplays::withRows(bool fresh, std::function<void()> then)
{
    // Outside the panel nothing lists the displays: the first call does,
    // and any after the screens changed. Between those only the backlights,
    // which the desktop's keys move, are read again; a monitor keeps the
    // level Tavlo gave it.
    if (fresh || m_stale || m_displays.displays().isEmpty()) {
        m_stale = false;
        m_displays.refresh();
    } else {
        m_displays.refreshLive();
    }
    if (!m_displays.readsPending()) {
        then();
        return;
    }
    const bool first = m_waiting.isEmpty();
    m_waiting.append(std::move(then));
    if (first)
        QTimer::singleShot(readPatienceMs, this, [this] {
            const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
            for (const auto &next : waiting)
                next();
        });
}

void BusDisplays::readsMayHaveEnded()
{
    if (m_waiting.isEmpty() || m_displays.readsPending())
        return;
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const auto &next : waiting)
        next();
}

QList<QVariantMap> BusDisplays::List()
{
    m_service.accept([this](const BusCall &call) {
        withRows(true, [this, call] { call.reply({QVariant::fromValue(rows())}); });
    });
    return {};
}

void BusDisplays::change(const QString &display, double value, bool step)
{
    m_service.accept([this, display, value, step](const BusCall &call) {
        if (!step && !validLevel(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("a level runs from 0 to 1"));
        if (!std::isfinite(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("not a number"));
        withRows(false, [this, call, display, value, step] {
            const QList<DisplayBrightness> list = m_displays.displays();
            QStringList names;
            for (const DisplayBrightness &row : list)
                names.append(row.name);
            const DevicePick::Pick pick = DevicePick::pick(names, display);
            if (pick.outcome != DevicePick::Outcome::Found)
                return call.fail(pick.outcome == DevicePick::Outcome::Several ? BusCall::ambiguous
                                                                              : BusCall::noSuchDevice,
                                 DevicePick::failureText(pick, QStringLiteral("display"), display));
            const DisplayBrightness &row = list[pick.index];
            m_displays.setBrightness(std::clamp(step ? row.brightness + value : value, 0.0, 1.0), row.id);
            call.reply({QVariant::fromValue(rows())});
        });
    });
}

void BusDisplays::changeAll(double value, bool step)
{
    m_service.accept([this, value, step](const BusCall &call) {
        if (!step && !validLevel(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("a level runs from 0 to 1"));
        if (!std::isfinite(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("not a number"));
        withRows(false, [this, call, value, step] {
            const QList<DisplayBrightness> list = m_displays.displays();
            if (list.isEmpty())
                return call.fail(BusCall::noSuchDevice, QStringLiteral("no display to dim"));
            if (m_displays.syncEnabled()) {
                // The leader carries the others along, as its slider does.
                const auto leader = std::find_if(list.cbegin(), list.cend(),
                                                 [](const DisplayBrightness &row) { return row.isBuiltin; });
                const DisplayBrightness &row = leader != list.cend() ? *leader : list.first();
                m_displays.setBrightness(std::clamp(step ? row.brightness + value : value, 0.0, 1.0), row.id);
            } else {
                for (const DisplayBrightness &row : list)
                    m_displays.setBrightness(std::clamp(step ? row.brightness + value : value, 0.0, 1.0), row.id);
            }
            call.reply({QVariant::fromValue(rows())});
        });
    });
}

QList<QVariantMap> BusDisplays::SetBrightness(const QString &display, double level)
{
    change(display, level, false);
    return {};
}

QList<QVariantMap> BusDisplays::StepBrightness(const QString &display, double delta)
{
    change(display, delta, true);
    return {};
}

QList<QVariantMap> BusDisplays::SetAllBrightness(double level)
{
    changeAll(level, false);
    return {};
}

QList<QVariantMap> BusDisplays::StepAllBrightness(double delta)
{
    changeAll(delta, true);
    return {};
}
