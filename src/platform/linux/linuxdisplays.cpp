#include "linuxdisplays.h"

#include "i2cbus.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

LinuxDisplays::LinuxDisplays(QString root, std::function<std::optional<DrmConnector>(uint32_t)> connectorOf)
    : m_root(std::move(root)), m_connectorOf(std::move(connectorOf)), m_backlight(m_root)
{
    m_api.canChange = [this](uint32_t id) { return backlightOf(id).has_value(); };
    m_api.getBrightness = [this](uint32_t id, float *level) -> int32_t {
        const auto device = backlightOf(id);
        const auto value = device ? m_backlight.level(*device) : std::nullopt;
        if (!value)
            return -1;
        *level = *value;
        return 0;
    };
    m_api.setBrightness = [this](uint32_t id, float level) -> int32_t {
        const auto device = backlightOf(id);
        return device && m_backlight.setLevel(*device, level) ? 0 : -1;
    };
    // The handle is the bus number plus one, so that 0 stays "none".
    m_api.serviceForDisplay = [this](uint32_t id) -> uint32_t {
        const auto bus = busOf(id);
        return bus ? uint32_t(*bus) + 1 : 0;
    };
    m_api.avCreate = [this](uint32_t handle) { return I2CBus::open(m_root, int(handle) - 1); };
    m_api.linkProblem = [this](uint32_t handle, QString *device) {
        *device = QStringLiteral("/dev/i2c-%1").arg(int(handle) - 1);
        return I2CBus::problem(m_root, int(handle) - 1);
    };
    m_api.avWrite = I2CBus::write;
    m_api.avRead = I2CBus::read;
    m_api.sleep = [](std::chrono::milliseconds ms) { QThread::msleep(ms.count()); };
}

std::optional<QString> LinuxDisplays::backlightOf(uint32_t display) const
{
    const auto connector = m_connectorOf(display);
    if (!connector || !connector->builtin)
        return std::nullopt;
    return m_backlight.deviceFor(connector->dir);
}

std::optional<int> LinuxDisplays::busOf(uint32_t display)
{
    const auto connector = m_connectorOf(display);
    return connector ? busOf(*connector) : std::nullopt;
}

std::optional<int> LinuxDisplays::busOf(const DrmConnector &connector)
{
    if (connector.bus)
        return connector.bus;
    // Some drivers tie no bus to their connectors: the bus that answers at
    // 0x50 with this monitor's EDID is its link. Once per monitor, as it
    // reads the devices.
    if (!I2CBus::isEdid(connector.edid))
        return std::nullopt;
    const QByteArray key = connector.edid.left(I2CBus::edidBlock);
    if (const auto it = m_busByEdid.constFind(key); it != m_busByEdid.constEnd())
        return *it < 0 ? std::nullopt : std::optional(*it);
    const auto bus = I2CBus::busForEdid(m_root, connector.edid, [this](int bus) { return I2CBus::readEdid(m_root, bus); });
    m_busByEdid.insert(key, bus.value_or(-1));
    return bus;
}

bool LinuxDisplays::reachable(const DrmConnector &connector)
{
    if (connector.builtin)
        return m_backlight.deviceFor(connector.dir).has_value();
    const auto bus = busOf(connector);
    return bus && I2CBus::open(m_root, *bus) != nullptr;
}

QString LinuxDisplays::connectorKey(const QString &name)
{
    // Type and number, the type's letter suffix dropped and every '-'
    // between numbers kept: "HDMI-A-1", "HDMI-1" and "HDMI1" are one
    // connector, "DP-11" and "DP-1-1" two.
    static const QRegularExpression pattern(QStringLiteral("^([a-z]+)(?:-[a-z])?-?(\\d+(?:-\\d+)*)$"));
    const QString lower = name.toLower();
    const auto match = pattern.match(lower);
    return match.hasMatch() ? match.captured(1) + match.captured(2) : lower;
}

QString LinuxDisplays::drmConnector(const QString &root, const QString &outputName)
{
    const QString wanted = connectorKey(outputName);
    const QStringList entries =
        QDir(root + QStringLiteral("/sys/class/drm")).entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // The connector of that very name wins over one that only shares its key.
    for (const QString &entry : entries) {
        if (entry.section(u'-', 1) == outputName)
            return outputName;
    }
    for (const QString &entry : entries) {
        const QString connector = entry.section(u'-', 1);
        if (connectorKey(connector) == wanted)
            return connector;
    }
    return {};
}
