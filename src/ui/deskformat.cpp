#include "deskformat.h"

#include <cmath>

namespace {
const QString absent = QStringLiteral("—");
}

QString DeskFormat::remaining(const QDateTime &expiresAt, const QDateTime &at)
{
    if (!expiresAt.isValid())
        return QStringLiteral("until turned off");
    const qint64 seconds = std::max<qint64>(0, qint64(std::round(double(at.msecsTo(expiresAt)) / 1000.0)));
    return QString::asprintf("%d:%02d left", int(seconds / 60), int(seconds % 60));
}

QString DeskFormat::charge(const BatterySnapshot &s)
{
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
    return s.powerWatts ? QString::asprintf("%.1f W", *s.powerWatts) : absent;
}

QString DeskFormat::temperature(const BatterySnapshot &s)
{
    return s.temperatureCelsius ? QString::asprintf("%.0f°C", *s.temperatureCelsius) : absent;
}
