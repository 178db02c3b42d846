/*
 * Answers the Screens tab's bus calls by reading and setting brightness through DisplayManager.
 * Every call goes through withRows, which picks a full refresh or a backlight-only reread.
 * withRows holds the continuation back while monitor reads are pending, and held calls run when
 * displaysChanged shows the reads have ended or when a timer runs out. Names are resolved by
 * DevicePick, and each change replies with the whole row list.
 */
#include "busdisplays.h"

#include "common/buskeys.h"
#include "devicepick.h"
#include "displays/displaymanager.h"
#include "platform/activedisplays.h"

#include <QTimer>
#include <cmath>

namespace {
// A monitor that never answers holds a list no longer than this.
constexpr int readPatienceMs = 3000;

// NaN and infinities fail isfinite. The range is inclusive, so 0 and 1 are both accepted.
bool validLevel(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}
} // namespace

BusDisplays::BusDisplays(BusObject &object, DisplayManager &displays, ActiveDisplays &screens)
    : BusFacet(object), m_displays(displays)
{
    // A reconfiguration only marks the rows stale; the next withRows call does the full refresh.
    QObject::connect(&screens, &ActiveDisplays::reconfigured, context(), [this] { m_stale = true; });
    QObject::connect(&displays, &DisplayManager::displaysChanged, context(), [this] {
        // displaysChanged may mark the end of a pending read, so waiting calls are released before
        // the change is announced.
        readsMayHaveEnded();
        changed();
    });
    QObject::connect(&displays, &DisplayManager::syncEnabledChanged, context(), [this] { changed(); });
}

QVariantMap BusDisplays::properties() const
{
    return {{QStringLiteral("Displays"), QVariant::fromValue(rows())}, {QStringLiteral("Sync"), m_displays.syncEnabled()}};
}

QList<QVariantMap> BusDisplays::rows() const
{
    QList<QVariantMap> list;
    // Numbers count from 1 in list order. size() is read before each append, so the first row gets
    // 1 and the second gets 2.
    for (const DisplayBrightness &row : m_displays.displays())
        list.append({{BusKeys::number, int(list.size() + 1)},
                     {BusKeys::id, uint(row.id)},
                     {BusKeys::name, row.name},
                     {BusKeys::kind, row.badge},
                     {BusKeys::builtin, row.isBuiltin},
                     {BusKeys::level, row.brightness}});
    return list;
}

qsizetype BusDisplays::find(const BusCall &call, const QString &display) const
{
    QStringList names;
    for (const DisplayBrightness &row : m_displays.displays())
        names.append(row.name);
    const DevicePick::Pick pick = DevicePick::pick(names, display);
    // Several matches fail as ambiguous and any other miss as noSuchDevice. Callers only test for
    // -1, because the failure has already been sent.
    if (pick.outcome == DevicePick::Outcome::Found)
        return pick.index;
    call.fail(pick.outcome == DevicePick::Outcome::Several ? BusCall::ambiguous : BusCall::noSuchDevice,
              DevicePick::failureText(pick, QStringLiteral("display"), display));
    return -1;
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
    // With no monitor read pending, the continuation runs at once, inside the current call.
    if (!m_displays.readsPending()) {
        then();
        return;
    }
    // Only the first waiter starts the timer; later waiters join its batch and run with it.
    const bool first = m_waiting.isEmpty();
    m_waiting.append(std::move(then));
    if (first)
        QTimer::singleShot(readPatienceMs, context(), [this] {
            // The list is swapped out before running, so a continuation that calls withRows again
            // queues into a fresh list and starts its own timer.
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
    answerLater([this](const BusCall &call) {
        // List and Display always ask for a full refresh. The brightness changes pass false and
        // rely on m_stale or an empty list instead.
        withRows(true, [this, call] { call.reply({QVariant::fromValue(rows())}); });
    });
    return {};
}

QVariantMap BusDisplays::Display(const QString &display)
{
    answerLater([this, display](const BusCall &call) {
        withRows(true, [this, call, display] {
            const qsizetype index = find(call, display);
            if (index >= 0)
                call.reply({rows().at(index)});
        });
    });
    return {};
}

void BusDisplays::change(const QString &display, double value, bool step)
{
    answerLater([this, display, value, step](const BusCall &call) {
        // A set level must lie within 0 to 1. A step may be any finite delta, and the sum is
        // clamped: a step of 0.25 on a row at 0.9 sets 1.0.
        if (!step && !validLevel(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("a level runs from 0 to 1"));
        // Only a step can fail here, because validLevel has already rejected non-finite set
        // levels.
        if (!std::isfinite(value))
            return call.fail(BusCall::invalidArgs, QStringLiteral("not a number"));
        withRows(false, [this, call, display, value, step] {
            const qsizetype index = find(call, display);
            if (index < 0)
                return;
            const DisplayBrightness row = m_displays.displays().at(index);
            m_displays.setBrightness(std::clamp(step ? row.brightness + value : value, 0.0, 1.0), row.id);
            call.reply({QVariant::fromValue(rows())});
        });
    });
}

void BusDisplays::changeAll(double value, bool step)
{
    answerLater([this, value, step](const BusCall &call) {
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
                // The leader is the first built-in row, or the first row when none is built-in;
                // only the leader's level is set.
                const DisplayBrightness &row = leader != list.cend() ? *leader : list.first();
                m_displays.setBrightness(std::clamp(step ? row.brightness + value : value, 0.0, 1.0), row.id);
            } else {
                // Without sync, each display moves from its own level: a step of -0.3 on rows at
                // 0.2 and 0.7 gives 0 and 0.4.
                for (const DisplayBrightness &row : list)
                    m_displays.setBrightness(std::clamp(step ? row.brightness + value : value, 0.0, 1.0), row.id);
            }
            call.reply({QVariant::fromValue(rows())});
        });
    });
}

QList<QVariantMap> BusDisplays::SetBrightness(const QString &display, double level)
{
    // The four setters differ only in their arguments; each reply is sent from the callback inside
    // change or changeAll.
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
