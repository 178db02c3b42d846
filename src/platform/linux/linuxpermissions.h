#pragma once

#include "platform/permissionservice.h"

#include <QString>

// Camera: some video device under <root>/dev opens for reading and writing.
// Accessibility: the X11 session lets Tavlo grab the keyboard.
class LinuxPermissions : public PermissionService
{
public:
    explicit LinuxPermissions(QString root = QStringLiteral("/"));

    bool cameraAuthorized() override;
    bool accessibilityTrusted() override;

private:
    QString m_root;
};
