/*
 * Owns one object for each platform service and hands them out through the Platform accessors,
 * choosing evdev keyboard taps and overlay dimming for Wayland and the X11 taps otherwise. Members
 * are built in the order they are declared and destroyed in reverse, and several hold pointers or
 * references to earlier ones, so that order matters.
 */
#pragma once

#include "evdevkeyboardtaps.h"
#include "inhibitors.h"
#include "linuxclipboard.h"
#include "drmscreens.h"
#include "linuxdisplays.h"
#include "linuxfiledesk.h"
#include "linuxpermissions.h"
#include "linuxprocesses.h"
#include "linuxworkspace.h"
#include "desktopbrightness.h"
#include "desktopnotifications.h"
#include "logindsessionevents.h"
#include "messageboxalerts.h"
#include "overlaydimming.h"
#include "qtcamera.h"
#include "platform/platform.h"
#include "platform/platformtexts.h"
#include "platform/qtclock.h"
#include "pulsemodule.h"
#include "qtactivedisplays.h"
#include "session.h"
#include "sysfspower.h"
#include "ueventmonitor.h"
#include "x11runningapps.h"
#include "x11keyboardtaps.h"
#include "x11overlayscreens.h"
#include "x11screens.h"
#include "xdgautostart.h"

// The real desktop: every service of a Linux session.
class LinuxPlatform : public Platform
{
public:
    // The session kind decides m_wayland, which the constructor then reads for later members.
    explicit LinuxPlatform(SessionKind session = sessionKind(SessionEnvironment::current()));

    Clock &clock() override { return m_clock; }
    LoginItemService &loginItems() override { return m_logins; }
    PermissionService &permissions() override { return m_permissions; }
    Workspace &workspace() override { return m_workspace; }
    const PlatformTexts &texts() const override { return m_texts; }
    const DisplayServices &displayServices() override { return m_displays.api(); }
    // Always the DRM layer, which dims through overlay dimming under Wayland and through the X11
    // screens otherwise.
    ScreenService &screens() override { return *m_drmScreens; }
    AudioHardware &audio() override { return *m_audio; }
    PowerSources &powerSources() override { return m_power; }
    PowerAssertions &powerAssertions() override { return m_inhibitors; }
    ActiveDisplays &activeDisplays() override { return m_activeDisplays; }
    RunningApps &runningApps() override { return m_apps; }
    KeyboardTapService &keyboardTaps() override
    {
        // Evdev taps under Wayland, the X11 taps in any other session.
        return m_wayland ? static_cast<KeyboardTapService &>(m_evdevTaps) : m_keyboardTaps;
    }
    Alerts &alerts() override { return m_alerts; }
    OverlayScreens &overlayScreens() override { return m_overlayScreens; }
    CameraService &camera() override { return m_camera; }
    Clipboard &clipboard() override { return m_clipboard; }
    FileDesk &files() override { return m_files; }
    SessionEvents &sessionEvents() override { return m_sessionEvents; }
    BacklightEvents &backlightEvents() override { return m_backlightEvents; }
    Processes &processes() override { return m_processes; }
    Notifications &notifications() override { return m_notifications; }

private:
    // Under Wayland, X grabs and gamma ramps reach XWayland only.
    bool m_wayland;
    // Declared before m_permissions, which is given its address in Wayland sessions.
    EvdevKeyboardTaps m_evdevTaps;
    QtClock m_clock;
    XdgAutostart m_logins;
    X11KeyboardTaps m_keyboardTaps;
    // Declared before m_files, whose constructor takes a reference to it.
    MessageBoxAlerts m_alerts;
    X11OverlayScreens m_overlayScreens;
    QtCamera m_camera;
    LinuxPermissions m_permissions;
    LinuxWorkspace m_workspace;
    PlatformTexts m_texts;
    // Referenced by overlay dimming and DrmScreens, which are declared later and so destroyed
    // first.
    X11Screens m_screens;
    LinuxDisplays m_displays;
    std::unique_ptr<AudioHardware> m_audio;
    SysfsPowerSources m_power;
    UeventMonitor m_powerEvents;
    Inhibitors m_inhibitors;
    QtActiveDisplays m_activeDisplays;
    X11RunningApps m_apps;
    LinuxClipboard m_clipboard;
    LinuxFileDesk m_files;
    LogindSessionEvents m_sessionEvents;
    DesktopBrightness m_backlightEvents;
    LinuxProcesses m_processes;
    DesktopNotifications m_notifications;
    // Null outside Wayland; declared before m_drmScreens, which may use it as its screen service,
    // so it is destroyed after it.
    std::unique_ptr<OverlayDimming> m_overlayDimming;
    std::unique_ptr<DrmScreens> m_drmScreens;
};
