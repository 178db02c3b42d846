#pragma once

#include <QColor>
#include <QRect>
#include <optional>

// What an XEmbed tray tells of its colours: the foreground it asks icons to
// draw in, and the colour of the panel around an icon.
struct TrayColors
{
    std::optional<QColor> foreground;
    std::optional<QColor> background;
};

// The colours of the tray that holds the icon at `icon` (global
// coordinates). Nothing is known outside X11.
TrayColors trayColors(const QRect &icon);
