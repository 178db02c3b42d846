#include "sysfspower.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace {

// One line of a sysfs file, at most 64 bytes, printable ASCII only.
std::optional<QString> readText(const QString &dir, const char *file)
{
    QFile f(dir + u'/' + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = f.read(64).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    for (char c : line) {
        if (c < 0x20 || c > 0x7e)
            return std::nullopt;
    }
    return QString::fromLatin1(line);
}

// A whole number within [min, max]; junk and figures beyond belief are absent.
std::optional<qint64> readNumber(const QString &dir, const char *file, qint64 min, qint64 max)
{
    const auto text = readText(dir, file);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

constexpr qint64 maxCharge = 1'000'000'000;   // 1000 Ah or 1000 Wh, in µAh / µWh
constexpr qint64 maxVoltage = 100'000'000;    // 100 V in µV
constexpr qint64 maxCurrent = 100'000'000;    // 100 A in µA
constexpr qint64 maxPower = 1'000'000'000;    // 1 kW in µW

} // namespace

SysfsPowerSources::SysfsPowerSources(QString root, QObject *parent) : PowerSources(parent), m_root(std::move(root)) {}

SysfsPowerSources::Supplies SysfsPowerSources::supplies() const
{
    Supplies s;
    const QString base = m_root + QStringLiteral("/sys/class/power_supply");
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString dir = base + u'/' + name;
        // A keyboard's or a phone's battery is not the computer's.
        if (readText(dir, "scope").value_or(QString()).compare(QLatin1String("Device"), Qt::CaseInsensitive) == 0)
            continue;
        const QString type = readText(dir, "type").value_or(QString());
        if (type == QLatin1String("Battery"))
            s.batteries.append(dir);
        else if (type == QLatin1String("Mains") || type.startsWith(QLatin1String("USB")))
            s.adapters.append(dir);
    }
    return s;
}

std::optional<bool> SysfsPowerSources::onExternalPower(const Supplies &s) const
{
    bool known = false;
    for (const QString &dir : s.adapters) {
        const auto online = readNumber(dir, "online", 0, 2);
        if (!online)
            continue;
        if (*online > 0)
            return true;
        known = true;
    }
    if (known)
        return false;
    // No adapter says: a battery that drains is the source, one that charges
    // or is full is not.
    for (const QString &dir : s.batteries) {
        const auto status = readText(dir, "status");
        if (status == QLatin1String("Discharging"))
            return false;
        if (status == QLatin1String("Charging") || status == QLatin1String("Full") || status == QLatin1String("Not charging"))
            return true;
    }
    return std::nullopt;
}

std::optional<QList<std::optional<QVariantMap>>> SysfsPowerSources::powerSourceDescriptions()
{
    const Supplies s = supplies();
    const auto external = onExternalPower(s);
    const auto state = [&](QVariantMap &d) {
        if (external)
            d.insert(QStringLiteral("Power Source State"),
                     *external ? QStringLiteral("AC Power") : QStringLiteral("Battery Power"));
    };

    QList<std::optional<QVariantMap>> list;
    for (const QString &dir : s.batteries) {
        QVariantMap d;
        // The kernel's own percent only: a charge pair goes to the controller
        // entry, where the percent is capped (drivers report now > full).
        if (const auto capacity = readNumber(dir, "capacity", 0, 100)) {
            d.insert(QStringLiteral("Current Capacity"), int(*capacity));
            d.insert(QStringLiteral("Max Capacity"), 100);
        }
        if (const auto status = readText(dir, "status"))
            d.insert(QStringLiteral("Is Charging"), *status == QLatin1String("Charging"));
        state(d);
        list.append(d);
    }
    for (qsizetype i = 0; i < s.adapters.size(); ++i) {
        QVariantMap d;
        state(d);
        list.append(d);
    }
    return list;
}

QVariantMap SysfsPowerSources::smartBatteryProperties()
{
    const Supplies s = supplies();
    if (s.batteries.isEmpty())
        return {};
    const QString dir = s.batteries.first();
    QVariantMap p;
    const auto put = [&p](const char *key, std::optional<qint64> value) {
        if (value)
            p.insert(QLatin1String(key), int(*value));
    };

    // Charge and energy figures come in pairs; never mix the two units.
    const char *family = readNumber(dir, "charge_full", 1, maxCharge) ? "charge" : "energy";
    const auto file = [family](const char *suffix) { return QByteArray(family) + '_' + suffix; };
    put("CurrentCapacity", readNumber(dir, file("now").constData(), 0, maxCharge));
    put("MaxCapacity", readNumber(dir, file("full").constData(), 1, maxCharge));
    put("DesignCapacity", readNumber(dir, file("full_design").constData(), 1, maxCharge));

    if (const auto status = readText(dir, "status"))
        p.insert(QStringLiteral("IsCharging"), *status == QLatin1String("Charging"));
    if (const auto external = onExternalPower(s))
        p.insert(QStringLiteral("ExternalConnected"), *external);
    put("CycleCount", readNumber(dir, "cycle_count", 0, 100'000));

    // Tenths of a degree Celsius into tenths of a kelvin (273.15 K rounded up
    // to 2732 tenths).
    if (const auto temp = readNumber(dir, "temp", -1000, 2000))
        p.insert(QStringLiteral("Temperature"), int(*temp + 2732));

    const auto voltage = readNumber(dir, "voltage_now", 0, maxVoltage);
    if (voltage)
        p.insert(QStringLiteral("Voltage"), int(*voltage / 1000));
    // Drivers disagree on the sign of the current and the power.
    if (const auto current = readNumber(dir, "current_now", -maxCurrent, maxCurrent)) {
        p.insert(QStringLiteral("Amperage"), int(std::llabs(*current) / 1000));
    } else if (const auto power = readNumber(dir, "power_now", -maxPower, maxPower); power && voltage && *voltage > 0) {
        // µW / µV = A; in mA. A voltage near zero makes a current beyond belief.
        const double milliamps = double(std::llabs(*power)) / double(*voltage) * 1000.0;
        if (milliamps <= double(maxCurrent) / 1000.0)
            p.insert(QStringLiteral("Amperage"), int(milliamps));
    }
    return p;
}

std::optional<QString> SysfsPowerSources::providingPowerSourceType()
{
    const Supplies s = supplies();
    if (s.batteries.isEmpty())
        return QStringLiteral("AC Power"); // a machine without a battery runs on mains
    const auto external = onExternalPower(s);
    if (!external)
        return std::nullopt;
    return *external ? QStringLiteral("AC Power") : QStringLiteral("Battery Power");
}
