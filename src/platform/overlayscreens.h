#pragma once

#include <QList>
#include <QRect>
#include <optional>

class QWindow;

// What a window laid over a whole screen needs from the desktop.
class OverlayScreens
{
public:
    virtual ~OverlayScreens() = default;
    // The full rectangle of the screen holding the focused window, if any.
    virtual std::optional<QRect> mainScreen() = 0;
    // Every screen's full rectangle, the primary one first.
    virtual QList<QRect> screens() = 0;
    // Whether a compositor blends transparent pixels with what lies below;
    // without one they show black.
    virtual bool compositing() = 0;
    // Lets every click and scroll through the window to the ones beneath.
    virtual void passInputThrough(QWindow &window) = 0;
    // Stacks the overlay directly beneath window (a window the user must
    // reach, such as the open panel), or above every window when there is none.
    virtual void stackBelow(QWindow &overlay, QWindow *window) = 0;
};
