#pragma once

#include "platform/permissionservice.h"

#include <QString>

class EvdevKeyboardTaps;
class X11KeyboardTaps;

// Camera: some video device under <root>/dev opens for reading and writing.
// Accessibility: the X11 session lets Tavlo grab the keyboard, which it
// plainly does while the keyboard lock holds it. In a Wayland session, given
// the evdev taps, it is their test instead: every keyboard opens.
class LinuxPermissions : public PermissionService
{
public:
    explicit LinuxPermissions(QString root = QStringLiteral("/"), const X11KeyboardTaps *keyboard = nullptr,
                              const EvdevKeyboardTaps *evdev = nullptr);

    bool cameraAuthorized() override;
    bool accessibilityTrusted() override;

private:
    QString m_root;
    const X11KeyboardTaps *m_keyboard;
    const EvdevKeyboardTaps *m_evdev;
};
