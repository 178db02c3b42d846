#include "sysfspower.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <limits>

namespace {

// One line of a sysfs file, at most 64 bytes, printable ASCII only.
std::optional<QString> readText(const QString &dir, const char *file)
{
    // A sysfs attribute holds at most a page; under a fake root a FIFO or a
    // device could stand in its place.
    const std::optional<QByteArray> bytes = RegularFile::read(dir + u'/' + QLatin1String(file), 4096);
    if (!bytes)
        return std::nullopt;
    const QByteArray line = bytes->left(64).trimmed();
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

// One battery's own figures. Charge (µAh) and energy (µWh) come in sets;
// a battery's set is the one its full figure is given in.
struct Cell
{
    std::optional<qint64> capacity;
    std::optional<QString> status;
    bool chargeUnits = false;
    std::optional<qint64> now, full, design;
    std::optional<qint64> cycles;
    std::optional<qint64> temperature;
    std::optional<qint64> voltage;   // µV
    std::optional<qint64> current;   // µA, unsigned
    std::optional<qint64> power;     // µW, unsigned, when no current is given
};

Cell readCell(const QString &dir)
{
    Cell c;
    c.capacity = readNumber(dir, "capacity", 0, 100);
    c.status = readText(dir, "status");
    c.chargeUnits = readNumber(dir, "charge_full", 1, maxCharge).has_value();
    const char *family = c.chargeUnits ? "charge" : "energy";
    const auto file = [family](const char *suffix) { return QByteArray(family) + '_' + suffix; };
    c.now = readNumber(dir, file("now").constData(), 0, maxCharge);
    c.full = readNumber(dir, file("full").constData(), 1, maxCharge);
    c.design = readNumber(dir, file("full_design").constData(), 1, maxCharge);
    c.cycles = readNumber(dir, "cycle_count", 0, 100'000);
    c.temperature = readNumber(dir, "temp", -1000, 2000);
    c.voltage = readNumber(dir, "voltage_now", 0, maxVoltage);
    // Drivers disagree on the sign of the current and the power.
    if (const auto current = readNumber(dir, "current_now", -maxCurrent, maxCurrent))
        c.current = std::llabs(*current);
    else if (const auto power = readNumber(dir, "power_now", -maxPower, maxPower))
        c.power = std::llabs(*power);
    return c;
}

// The sum of one figure over every battery, all in the same units; nothing
// when a battery lacks it or the units differ.
std::optional<qint64> packSum(const QList<Cell> &cells, std::optional<qint64> Cell::*figure)
{
    qint64 sum = 0;
    for (const Cell &c : cells) {
        if (!(c.*figure) || c.chargeUnits != cells.first().chargeUnits)
            return std::nullopt;
        sum += *(c.*figure);
    }
    return sum;
}

// The pack's charge in percent, as the desktops' battery indicators show
// two batteries: the stored charge of both against their full charge.
std::optional<int> packPercent(const QList<Cell> &cells)
{
    const auto now = packSum(cells, &Cell::now);
    const auto full = packSum(cells, &Cell::full);
    if (now && full && *full > 0)
        return int(std::min<qint64>(100, std::llround(double(*now) * 100.0 / double(*full))));
    // Without comparable figures, each battery counts alike.
    qint64 sum = 0;
    for (const Cell &c : cells) {
        if (!c.capacity)
            return std::nullopt;
        sum += *c.capacity;
    }
    return int(std::llround(double(sum) / double(cells.size())));
}

// A power in µW: the current times the voltage, or the power the driver gives.
std::optional<double> cellPower(const Cell &c)
{
    if (c.current && c.voltage)
        return double(*c.current) * double(*c.voltage) / 1e6;
    return c.power ? std::optional(double(*c.power)) : std::nullopt;
}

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
        // An empty second battery bay still has its folder.
        if (type == QLatin1String("Battery") && readNumber(dir, "present", 0, 1) != 0)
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
    // No adapter says: a battery that drains is the source, whatever its
    // neighbour in the pack reports; one that charges or is full is not.
    std::optional<bool> external;
    for (const QString &dir : s.batteries) {
        const auto status = readText(dir, "status");
        if (status == QLatin1String("Discharging"))
            return false;
        if (status == QLatin1String("Charging") || status == QLatin1String("Full") || status == QLatin1String("Not charging"))
            external = true;
    }
    return external;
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
    if (!s.batteries.isEmpty()) {
        // The batteries are one pack, as the desktop's own indicator shows them.
        QList<Cell> cells;
        for (const QString &dir : s.batteries)
            cells.append(readCell(dir));
        QVariantMap d;
        // One battery: the kernel's own percent only; a charge pair goes to
        // the controller entry, where the percent is capped (drivers report
        // now > full).
        std::optional<qint64> percent = cells.first().capacity;
        if (cells.size() > 1)
            percent = packPercent(cells);
        if (percent) {
            d.insert(QStringLiteral("Current Capacity"), int(*percent));
            d.insert(QStringLiteral("Max Capacity"), 100);
        }
        bool anyStatus = false;
        bool charging = false;
        for (const Cell &c : std::as_const(cells)) {
            anyStatus = anyStatus || c.status.has_value();
            charging = charging || c.status == QLatin1String("Charging");
        }
        if (anyStatus)
            d.insert(QStringLiteral("Is Charging"), charging);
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
    QList<Cell> cells;
    for (const QString &dir : s.batteries)
        cells.append(readCell(dir));
    QVariantMap p;
    const auto put = [&p](const char *key, std::optional<qint64> value) {
        if (value && *value <= std::numeric_limits<int>::max())
            p.insert(QLatin1String(key), int(*value));
    };

    // Summed over the pack; never mixing charge and energy.
    put("CurrentCapacity", packSum(cells, &Cell::now));
    put("MaxCapacity", packSum(cells, &Cell::full));
    put("DesignCapacity", packSum(cells, &Cell::design));

    bool anyStatus = false;
    bool charging = false;
    std::optional<qint64> cycles;
    std::optional<qint64> temperature;
    for (const Cell &c : std::as_const(cells)) {
        anyStatus = anyStatus || c.status.has_value();
        charging = charging || c.status == QLatin1String("Charging");
        // The most-used battery says how worn the pack is.
        if (c.cycles && (!cycles || *c.cycles > *cycles))
            cycles = c.cycles;
        if (!temperature)
            temperature = c.temperature;
    }
    if (anyStatus)
        p.insert(QStringLiteral("IsCharging"), charging);
    if (const auto external = onExternalPower(s))
        p.insert(QStringLiteral("ExternalConnected"), *external);
    put("CycleCount", cycles);

    // Tenths of a degree Celsius into tenths of a kelvin (273.15 K rounded up
    // to 2732 tenths).
    if (temperature)
        p.insert(QStringLiteral("Temperature"), int(*temperature + 2732));

    if (cells.size() == 1) {
        const Cell &c = cells.first();
        if (c.voltage)
            p.insert(QStringLiteral("Voltage"), int(*c.voltage / 1000));
        if (c.current) {
            p.insert(QStringLiteral("Amperage"), int(*c.current / 1000));
        } else if (c.power && c.voltage && *c.voltage > 0) {
            // µW / µV = A; in mA. A voltage near zero makes a current beyond belief.
            const double milliamps = double(*c.power) / double(*c.voltage) * 1000.0;
            if (milliamps <= double(maxCurrent) / 1000.0)
                p.insert(QStringLiteral("Amperage"), int(milliamps));
        }
        return p;
    }

    // The pack's power is the sum of what flows through each battery; it is
    // given as a current at the highest voltage, which multiplies back to it.
    double watts = 0; // in µW
    bool anyPower = false;
    qint64 voltage = 0;
    for (const Cell &c : std::as_const(cells)) {
        if (const auto power = cellPower(c)) {
            watts += *power;
            anyPower = true;
        }
        voltage = std::max(voltage, c.voltage.value_or(0));
    }
    const qint64 millivolts = voltage / 1000;
    if (millivolts > 0) {
        p.insert(QStringLiteral("Voltage"), int(millivolts));
        // µW / mV = mA.
        const double milliamps = watts / double(millivolts);
        if (anyPower && milliamps <= double(maxCurrent) / 1000.0)
            p.insert(QStringLiteral("Amperage"), int(std::llround(milliamps)));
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
