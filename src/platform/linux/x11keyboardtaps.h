#pragma once

#include "platform/keyboardtap.h"

#include <QByteArray>
#include <QList>

class X11KeyboardTap;

// Keyboard taps on X11. Each tap has an X connection of its own, never Qt's,
// holding a core keyboard grab plus an XInput2 grab of every slave keyboard
// (a core grab alone lets XInput2 clients see keys). X has no permission for
// a grab: every refusal shows up as a tap that can't be enabled, and the X
// server frees the keyboard when Tavlo's connection goes.
class X11KeyboardTaps : public KeyboardTapService
{
public:
    // The display to connect to; empty for $DISPLAY.
    explicit X11KeyboardTaps(QByteArray display = {});
    ~X11KeyboardTaps() override;

    bool accessibilityTrusted() override { return true; }
    void promptForAccessibility() override {}
    // Nothing without an X server to connect to (Wayland without X).
    std::unique_ptr<KeyboardTap> createTap() override;

    // True while one of our taps holds the keyboard.
    bool holdsKeyboard() const;

private:
    friend class X11KeyboardTap;
    QByteArray m_display;
    QList<X11KeyboardTap *> m_taps;
};
