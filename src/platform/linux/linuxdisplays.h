#pragma once

#include "backlight.h"
#include "platform/displayservices.h"

#include <QHash>
#include <functional>

// The display entry points on Linux: the built-in panel's backlight for the
// system backend, the DRM connector's I2C bus for DDC/CI. Every sysfs and
// /dev path lies under `root`.
class LinuxDisplays
{
public:
    // connectorOf: the DRM connector name of a display ("eDP-1"), empty when
    // unknown; builtin: whether the display is a built-in panel; edidOf: the
    // display's EDID as the X server has it, empty when unknown.
    LinuxDisplays(QString root, std::function<QString(uint32_t)> connectorOf, std::function<bool(uint32_t)> builtin,
                  std::function<QByteArray(uint32_t)> edidOf = {});

    const DisplayServices &api() const { return m_api; }

    // The DRM connector under <root>/sys/class/drm that an X output name
    // stands for: "HDMI-1" and "HDMI1" both find "HDMI-A-1".
    static QString drmConnector(const QString &root, const QString &outputName);
    // What two names of one connector have in common ("hdmi1", "dp1-1").
    static QString connectorKey(const QString &name);

private:
    std::optional<QString> backlightOf(uint32_t display) const;
    std::optional<int> busOf(uint32_t display);

    QString m_root;
    std::function<QString(uint32_t)> m_connectorOf;
    std::function<bool(uint32_t)> m_builtin;
    std::function<QByteArray(uint32_t)> m_edidOf;
    QHash<QByteArray, int> m_busByEdid; // -1: no bus has it
    Backlight m_backlight;
    DisplayServices m_api;
};
