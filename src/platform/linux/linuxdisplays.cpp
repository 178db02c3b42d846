#include "linuxdisplays.h"

#include "i2cbus.h"

#include <QDir>
#include <QThread>

namespace {

QString normalised(QString name)
{
    name = name.toLower().remove(u'-');
    name.replace(QLatin1String("hdmia"), QLatin1String("hdmi"));
    return name;
}

} // namespace

LinuxDisplays::LinuxDisplays(QString root, std::function<QString(uint32_t)> connectorOf,
                             std::function<bool(uint32_t)> builtin)
    : m_root(std::move(root)), m_connectorOf(std::move(connectorOf)), m_builtin(std::move(builtin)), m_backlight(m_root)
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
        const QString connector = m_connectorOf(id);
        const auto bus = connector.isEmpty() ? std::nullopt : I2CBus::busFor(m_root, connector);
        return bus ? uint32_t(*bus) + 1 : 0;
    };
    m_api.avCreate = [this](uint32_t handle) { return I2CBus::open(m_root, int(handle) - 1); };
    m_api.avWrite = I2CBus::write;
    m_api.avRead = I2CBus::read;
    m_api.sleep = [](std::chrono::milliseconds ms) { QThread::msleep(ms.count()); };
}

std::optional<QString> LinuxDisplays::backlightOf(uint32_t display) const
{
    if (!m_builtin(display))
        return std::nullopt;
    return m_backlight.deviceFor(m_connectorOf(display));
}

QString LinuxDisplays::drmConnector(const QString &root, const QString &outputName)
{
    const QString wanted = normalised(outputName);
    const QStringList entries =
        QDir(root + QStringLiteral("/sys/class/drm")).entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QString connector = entry.section(u'-', 1);
        if (normalised(connector) == wanted)
            return connector;
    }
    return {};
}
