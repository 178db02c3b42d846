#include "drmscreens.h"

#include "edid.h"
#include "i2cbus.h"
#include "linuxdisplays.h"

#include <QRegularExpression>

namespace {

constexpr uint32_t connectorBit = 0x80000000u;

// The connector an X output stands for, -1 for none.
qsizetype matchConnector(const QList<DrmConnector> &connectors, const QList<bool> &claimed, const QByteArray &edid,
                         const QString &output)
{
    const bool hasEdid = I2CBus::isEdid(edid);
    const QByteArray block = edid.left(Edid::blockSize);
    if (hasEdid) {
        qsizetype found = -1;
        int count = 0;
        for (qsizetype i = 0; i < connectors.size(); ++i) {
            if (!claimed[i] && connectors[i].edid.left(Edid::blockSize) == block) {
                found = i;
                ++count;
            }
        }
        if (count == 1)
            return found;
        // Two monitors alike to the last byte: their names tell them apart.
    }
    if (output.isEmpty())
        return -1;
    // A connector whose monitor says it is another one is not this output.
    const auto candidate = [&](qsizetype i) {
        return !claimed[i]
               && !(hasEdid && I2CBus::isEdid(connectors[i].edid) && connectors[i].edid.left(Edid::blockSize) != block);
    };
    // The connector of that very name, then one that shares its key
    // ("HDMI-1" for HDMI-A-1); with two cards a name may stand for two.
    for (const bool exact : {true, false}) {
        const QString key = LinuxDisplays::connectorKey(output);
        qsizetype found = -1;
        int count = 0;
        for (qsizetype i = 0; i < connectors.size(); ++i) {
            const bool same = exact ? connectors[i].name == output : LinuxDisplays::connectorKey(connectors[i].name) == key;
            if (same && candidate(i)) {
                found = i;
                ++count;
            }
        }
        if (count == 1)
            return found;
        if (count > 1)
            return -1;
    }
    return -1;
}

// The monitor's own identity, else the port's.
QString connectorIdentity(const DrmConnector &connector)
{
    const QString fromEdid = Edid::identity(connector.edid, connector.name);
    return fromEdid.isEmpty() ? QStringLiteral("port:card%1-%2").arg(connector.card).arg(connector.name) : fromEdid;
}

} // namespace

DrmScreens::DrmScreens(QString root, ScreenService &screens, std::function<QString(uint32_t)> outputName,
                       std::function<QByteArray(uint32_t)> edidOf, std::function<std::optional<QSize>(uint32_t)> modeOf,
                       std::function<bool(const DrmConnector &)> reachable)
    : m_root(std::move(root)), m_screens(screens), m_outputName(std::move(outputName)), m_edidOf(std::move(edidOf)),
      m_modeOf(std::move(modeOf)), m_reachable(std::move(reachable))
{
}

uint32_t DrmScreens::connectorNumber(const DrmConnector &connector)
{
    // FNV-1a: the same connector keeps its number from one start to the next.
    uint32_t hash = 2166136261u;
    for (const char byte : QStringLiteral("card%1-%2").arg(connector.card).arg(connector.name).toUtf8()) {
        hash ^= uint8_t(byte);
        hash *= 16777619u;
    }
    return hash | connectorBit;
}

QList<ScreenService::Screen> DrmScreens::screens()
{
    const QList<DrmConnector> connectors = DrmConnectors::connected(m_root);
    QList<bool> claimed(connectors.size(), false);
    QList<Screen> list = m_screens.screens();
    QList<qsizetype> joined(list.size(), -1);
    for (qsizetype s = 0; s < list.size(); ++s) {
        if (!list[s].number)
            continue;
        const uint32_t id = *list[s].number;
        joined[s] = matchConnector(connectors, claimed, m_edidOf ? m_edidOf(id) : QByteArray(),
                                   m_outputName ? m_outputName(id) : QString());
        if (joined[s] >= 0)
            claimed[joined[s]] = true;
    }
    // Until nothing more joins: a connector taken by one output may leave
    // another output's mode to a single connector.
    for (bool more = true; more;) {
        more = false;
        for (qsizetype s = 0; s < list.size(); ++s) {
            if (joined[s] >= 0 || !list[s].number)
                continue;
            joined[s] = matchByMode(connectors, claimed, *list[s].number);
            if (joined[s] >= 0) {
                claimed[joined[s]] = true;
                more = true;
            }
        }
    }
    QHash<uint32_t, DrmConnector> found;
    for (qsizetype s = 0; s < list.size(); ++s) {
        if (joined[s] < 0) {
            // X's word alone: the output's EDID, else its name.
            if (!list[s].number)
                continue;
            const QString output = m_outputName ? m_outputName(*list[s].number) : QString();
            list[s].identity = Edid::identity(m_edidOf ? m_edidOf(*list[s].number) : QByteArray(), output);
            if (list[s].identity.isEmpty() && !output.isEmpty())
                list[s].identity = QStringLiteral("output:") + output;
            continue;
        }
        const DrmConnector &connector = connectors[joined[s]];
        found.insert(*list[s].number, connector);
        list[s].identity = connectorIdentity(connector);
        const QString name = Edid::displayName(connector.edid);
        if (!name.isEmpty())
            list[s].name = name;
    }
    m_screenCount = int(std::max(list.size(), connectors.size()));
    for (qsizetype i = 0; i < connectors.size(); ++i) {
        if (claimed[i] || (m_reachable && !m_reachable(connectors[i])))
            continue;
        uint32_t id = connectorNumber(connectors[i]);
        while (found.contains(id))
            id = (id + 1) | connectorBit;
        found.insert(id, connectors[i]);
        list.append({id, connectors[i].displayName(), connectorIdentity(connectors[i])});
    }
    m_connectors = found;
    return list;
}

qsizetype DrmScreens::matchByMode(const QList<DrmConnector> &connectors, const QList<bool> &claimed, uint32_t display)
{
    // Only an output that names no connector at all: any other name is X's
    // word for which one it is.
    static const QRegularExpression xwayland(QStringLiteral("^XWAYLAND[0-9]+$"));
    if (!m_modeOf || !m_outputName || !xwayland.match(m_outputName(display)).hasMatch())
        return -1;
    const std::optional<QSize> mode = m_modeOf(display);
    if (!mode)
        return -1;
    qsizetype found = -1;
    int count = 0;
    for (qsizetype i = 0; i < connectors.size(); ++i) {
        // A turned screen shows its mode on its side.
        const QList<QSize> &modes = connectors[i].modes;
        if (!claimed[i] && (modes.contains(*mode) || modes.contains(mode->transposed()))) {
            found = i;
            ++count;
        }
    }
    return count == 1 ? found : -1;
}

std::optional<DrmConnector> DrmScreens::connectorOf(uint32_t display) const
{
    const auto it = m_connectors.constFind(display);
    return it == m_connectors.constEnd() ? std::nullopt : std::optional(*it);
}

bool DrmScreens::isBuiltin(uint32_t display)
{
    if (const auto it = m_connectors.constFind(display); it != m_connectors.constEnd())
        return it->builtin;
    return (display & connectorBit) ? false : m_screens.isBuiltin(display);
}

int32_t DrmScreens::setTransferByFormula(uint32_t display, float min, float max, float gamma)
{
    // A connector that X does not show has no ramp of X's to set.
    if (display & connectorBit)
        return -1;
    return m_screens.setTransferByFormula(display, min, max, gamma);
}

void DrmScreens::restoreTransfers()
{
    m_screens.restoreTransfers();
}
