#pragma once

#include "drmconnectors.h"
#include "platform/displayservices.h"

#include <QHash>
#include <functional>

// The displays of this machine: the kernel's connected DRM connectors, which
// the backlight and DDC/CI need, joined with the screens the X server shows,
// which software dimming needs. An X screen found among the connectors (by
// EDID, else by connector name; an XWayland output that names no connector,
// such as Weston's XWAYLAND0, by its mode) appears once, under its X
// output's number; a screen without a connector keeps its own row, and a
// connector X does not show (a Wayland compositor's, or any under XWayland)
// follows the screens under a number of its own, when its brightness can be
// set without X.
class DrmScreens : public ScreenService
{
public:
    // screens: X's screens and their dimming; outputName, edidOf and modeOf:
    // an X output's name, EDID property and mode size, empty when unknown;
    // reachable: whether a connector's backlight or I2C bus can be used.
    DrmScreens(QString root, ScreenService &screens, std::function<QString(uint32_t)> outputName,
               std::function<QByteArray(uint32_t)> edidOf, std::function<std::optional<QSize>(uint32_t)> modeOf,
               std::function<bool(const DrmConnector &)> reachable);

    QList<Screen> screens() override;
    // X's screens or the connectors, whichever are more: a connector row and
    // an X screen that could not be joined may be one screen.
    int screenCount() override { return m_screenCount; }
    bool isBuiltin(uint32_t display) override;
    int32_t setTransferByFormula(uint32_t display, float min, float max, float gamma) override;
    void restoreTransfers() override;

    // X's screens, which this joins with the connectors.
    ScreenService &xScreens() const { return m_screens; }

    // The connector of a display as the last listing found it.
    std::optional<DrmConnector> connectorOf(uint32_t display) const;

    // The number of a connector that no X screen shows: its name's hash with
    // the top bit set, which X resource ids never have.
    static uint32_t connectorNumber(const DrmConnector &connector);

private:
    // The one connector left that offers an XWayland output's mode, -1 when
    // none or several do.
    qsizetype matchByMode(const QList<DrmConnector> &connectors, const QList<bool> &claimed, uint32_t display);

    QString m_root;
    ScreenService &m_screens;
    std::function<QString(uint32_t)> m_outputName;
    std::function<QByteArray(uint32_t)> m_edidOf;
    std::function<std::optional<QSize>(uint32_t)> m_modeOf;
    std::function<bool(const DrmConnector &)> m_reachable;
    QHash<uint32_t, DrmConnector> m_connectors; // by display number
    int m_screenCount = 0;
};
