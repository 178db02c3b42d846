#pragma once

#include <Qt>

// A sheet laid over a whole screen: above ordinary windows, never focused,
// passing every click and scroll to the windows beneath, and left alone by
// the window manager.
inline Qt::WindowFlags overlayWindowFlags()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus;
}
