/*
 * Builds the Desk tab's status, scope and battery texts with static functions that keep no state.
 * activeStatus and autoStatus both end with scopeSuffix, so both lines name the held scope the
 * same way. Each battery getter turns one optional snapshot value into text, or into the dash
 * placeholder when the value is absent.
 */
#include "deskformat.h"

#include <cmath>

namespace {
const QString absent = QStringLiteral("—");

// The screen is what keep-awake has always kept: only the others are named.
QString scopeSuffix(KeepAwakeScope::Scope held)
{
    // A held System scope gives " · System" in the current translation; Screen adds nothing.
    return held == KeepAwakeScope::Screen ? QString() : QStringLiteral(" · ") + DeskFormat::scopeName(held);
}
} // namespace

QString DeskFormat::remaining(const QDateTime &expiresAt, const QDateTime &at)
{
    if (!expiresAt.isValid())
        return QStringLiteral("until turned off");
    // Rounds the milliseconds to whole seconds and clamps a past expiry to zero: 90 400 ms gives
    // 90 s, shown as "1:30 left", and an expiry already passed shows "0:00 left".
    const qint64 seconds = std::max<qint64>(0, qint64(std::round(double(at.msecsTo(expiresAt)) / 1000.0)));
    return QString::asprintf("%d:%02d left", int(seconds / 60), int(seconds % 60));
}

QString DeskFormat::activeStatus(const QDateTime &expiresAt, const QDateTime &at, qint64 pid, const QString &process,
                                 KeepAwakeScope::Scope held)
{
    QString how;
    // A pid of zero means no process is waited on, so the time left is shown instead; with a pid,
    // the process name is added only when it is known.
    if (pid == 0)
        how = remaining(expiresAt, at);
    else if (process.isEmpty())
        how = tr("while process %1 runs").arg(pid);
    else
        how = tr("while %1 (%2) runs").arg(process).arg(pid);
    return QStringLiteral("Active — ") + how + scopeSuffix(held);
}

QString DeskFormat::autoStatus(const QString &reason, KeepAwakeScope::Scope held)
{
    return QStringLiteral("Auto — ") + reason + scopeSuffix(held);
}

QString DeskFormat::scopeName(KeepAwakeScope::Scope scope)
{
    switch (scope) {
    case KeepAwakeScope::Screen:
        return tr("Screen");
    case KeepAwakeScope::System:
        return tr("System");
    case KeepAwakeScope::LidClosed:
        return tr("Lid closed");
    }
    // A scope not handled by the cases above gets an empty string.
    return {};
}

QString DeskFormat::scopeDescription(KeepAwakeScope::Scope scope)
{
    switch (scope) {
    case KeepAwakeScope::Screen:
        return tr("The screen stays on.");
    case KeepAwakeScope::System:
        return tr("The screen may lock; the computer keeps running.");
    case KeepAwakeScope::LidClosed:
        return tr("Keeps running with the lid closed, on battery down to 20%.");
    }
    return {};
}

QString DeskFormat::fallbackNote(KeepAwakeScope::Scope asked, KeepAwakeScope::Scope held, bool lowBattery)
{
    // Compares scopes by their enum order, so a held scope at or above the one asked for leaves
    // nothing to explain.
    if (held >= asked)
        return {};
    // Holding System short of what was asked gets one of two lid texts, chosen by the low-battery
    // flag.
    if (held == KeepAwakeScope::System)
        return lowBattery ? tr("The battery is low: closing the lid puts the computer to sleep.")
                          : tr("The system would not ignore the lid: closing it may put the computer to sleep.");
    // Every other shortfall is explained as the screen being kept on instead.
    return tr("The system would not stay awake by itself: the screen is kept on instead.");
}

QString DeskFormat::charge(const BatterySnapshot &s)
{
    // Gives no text without a battery or a charge figure; charging at 87 gives "Charging · 87%".
    if (!s.isPresent || !s.chargePercent)
        return {};
    return (s.isCharging ? QStringLiteral("Charging · ") : QString()) + QString::number(*s.chargePercent) + u'%';
}

QString DeskFormat::health(const BatterySnapshot &s)
{
    return s.healthPercent ? QString::number(*s.healthPercent) + u'%' : absent;
}

QString DeskFormat::cycles(const BatterySnapshot &s)
{
    return s.cycleCount ? QString::number(*s.cycleCount) : absent;
}

QString DeskFormat::power(const BatterySnapshot &s)
{
    // Shows one decimal, so 12.34 W reads "12.3 W"; the temperature below is rounded to a whole
    // degree.
    return s.powerWatts ? QString::asprintf("%.1f W", *s.powerWatts) : absent;
}

QString DeskFormat::temperature(const BatterySnapshot &s)
{
    return s.temperatureCelsius ? QString::asprintf("%.0f°C", *s.temperatureCelsius) : absent;
}
