#pragma once

#include "linuxpermissions.h"
#include "linuxworkspace.h"
#include "platform/platform.h"
#include "platform/platformtexts.h"
#include "platform/qtclock.h"
#include "xdgautostart.h"

// The real desktop: every service of a Linux session.
class LinuxPlatform : public Platform
{
public:
    LinuxPlatform();

    Clock &clock() override { return m_clock; }
    LoginItemService &loginItems() override { return m_logins; }
    PermissionService &permissions() override { return m_permissions; }
    Workspace &workspace() override { return m_workspace; }
    const PlatformTexts &texts() const override { return m_texts; }

    static PlatformTexts linuxTexts();

private:
    QtClock m_clock;
    XdgAutostart m_logins;
    LinuxPermissions m_permissions;
    LinuxWorkspace m_workspace;
    PlatformTexts m_texts;
};
