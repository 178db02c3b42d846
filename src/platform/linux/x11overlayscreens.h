#pragma once

#include "platform/overlayscreens.h"

// Qt's screens; the compositor is whoever owns the _NET_WM_CM_S<n>
// selection, and click-through is an empty X input shape.
class X11OverlayScreens : public OverlayScreens
{
public:
    std::optional<QRect> mainScreen() override;
    QList<QRect> screens() override;
    bool compositing() override;
    void passInputThrough(QWindow &window) override;
    // The overlay bypasses the window manager, so it goes where it is told:
    // beneath the frame the window manager put around window.
    void stackBelow(QWindow &overlay, QWindow *window) override;
};
