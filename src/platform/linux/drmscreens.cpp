#include "drmscreens.h"

#include "edid.h"
#include "i2cbus.h"
#include "linuxdisplays.h"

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

} // namespace

DrmScreens::DrmScreens(QString root, ScreenService &screens, std::function<QString(uint32_t)> outputName,
                       std::function<QByteArray(uint32_t)> edidOf,
                       std::function<bool(const DrmConnector &)> reachable)
    : m_root(std::move(root)), m_screens(screens), m_outputName(std::move(outputName)), m_edidOf(std::move(edidOf)),
      m_reachable(std::move(reachable))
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
    QHash<uint32_t, DrmConnector> found;
    QList<Screen> list;
    for (Screen screen : m_screens.screens()) {
        if (screen.number) {
            const uint32_t id = *screen.number;
            const qsizetype i = matchConnector(connectors, claimed, m_edidOf ? m_edidOf(id) : QByteArray(),
                                               m_outputName ? m_outputName(id) : QString());
            if (i >= 0) {
                claimed[i] = true;
                found.insert(id, connectors[i]);
                const QString name = Edid::displayName(connectors[i].edid);
                if (!name.isEmpty())
                    screen.name = name;
            }
        }
        list.append(screen);
    }
    for (qsizetype i = 0; i < connectors.size(); ++i) {
        if (claimed[i] || (m_reachable && !m_reachable(connectors[i])))
            continue;
        uint32_t id = connectorNumber(connectors[i]);
        while (found.contains(id))
            id = (id + 1) | connectorBit;
        found.insert(id, connectors[i]);
        list.append({id, connectors[i].displayName()});
    }
    m_connectors = found;
    return list;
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
