#pragma once

#include "linuxclipboard.h"
#include "linuxdisplays.h"
#include "linuxfiledesk.h"
#include "linuxpermissions.h"
#include "linuxworkspace.h"
#include "platform/platform.h"
#include "platform/platformtexts.h"
#include "platform/qtclock.h"
#include "pulseaudio.h"
#include "x11screens.h"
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
    const DisplayServices &displayServices() override { return m_displays.api(); }
    ScreenService &screens() override { return m_screens; }
    AudioHardware &audio() override { return m_audio; }
    Clipboard &clipboard() override { return m_clipboard; }
    FileDesk &files() override { return m_files; }

    static PlatformTexts linuxTexts();

private:
    QtClock m_clock;
    XdgAutostart m_logins;
    LinuxPermissions m_permissions;
    LinuxWorkspace m_workspace;
    PlatformTexts m_texts;
    X11Screens m_screens;
    LinuxDisplays m_displays;
    PulseAudio m_audio;
    LinuxClipboard m_clipboard;
    LinuxFileDesk m_files;
};
