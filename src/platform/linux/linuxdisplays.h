#pragma once

#include "backlight.h"
#include "drmconnectors.h"
#include "platform/displayservices.h"

#include <QHash>
#include <functional>

// The display entry points on Linux: the built-in panel's backlight for the
// system backend, the DRM connector's I2C bus for DDC/CI. Every sysfs and
// /dev path lies under `root`.
class LinuxDisplays
{
public:
    // connectorOf: the DRM connector a display is on, none when unknown.
    LinuxDisplays(QString root, std::function<std::optional<DrmConnector>(uint32_t)> connectorOf);

    const DisplayServices &api() const { return m_api; }

    // Whether the connector's brightness can be set at all: a built-in
    // panel's backlight, another monitor's I2C bus that this user may open.
    bool reachable(const DrmConnector &connector);

    // The DRM connector under <root>/sys/class/drm that an X output name
    // stands for: "HDMI-1" and "HDMI1" both find "HDMI-A-1".
    static QString drmConnector(const QString &root, const QString &outputName);
    // What two names of one connector have in common ("hdmi1", "dp1-1").
    static QString connectorKey(const QString &name);

private:
    std::optional<QString> backlightOf(uint32_t display) const;
    std::optional<int> busOf(uint32_t display);
    std::optional<int> busOf(const DrmConnector &connector);

    QString m_root;
    std::function<std::optional<DrmConnector>(uint32_t)> m_connectorOf;
    QHash<QByteArray, int> m_busByEdid; // -1: no bus has it
    Backlight m_backlight;
    DisplayServices m_api;
};
