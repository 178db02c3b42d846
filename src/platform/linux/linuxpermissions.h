#pragma once

#include "platform/permissionservice.h"

#include <QString>

class X11KeyboardTaps;

// Camera: some video device under <root>/dev opens for reading and writing.
// Accessibility: the X11 session lets Tavlo grab the keyboard, which it
// plainly does while the keyboard lock holds it.
class LinuxPermissions : public PermissionService
{
public:
    explicit LinuxPermissions(QString root = QStringLiteral("/"), const X11KeyboardTaps *keyboard = nullptr);

    bool cameraAuthorized() override;
    bool accessibilityTrusted() override;

private:
    QString m_root;
    const X11KeyboardTaps *m_keyboard;
};
