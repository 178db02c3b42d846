/*
 * Lists every service a backend must provide. Each accessor returns a reference, so the backend
 * owns every service and keeps it alive for as long as the Platform exists. Only displayServices
 * and texts hand out read-only objects, and only texts can be called on a const Platform.
 */
#pragma once

// These are forward declarations only, so each user of a service includes that service's own
// header.
class ActiveDisplays;
class BacklightEvents;
class Alerts;
class AudioHardware;
class CameraService;
class Clipboard;
class Clock;
class KeyboardTapService;
class LoginItemService;
class Notifications;
class OverlayScreens;
class ScreenService;
class SessionEvents;
struct DisplayServices;
class FileDesk;
class PermissionService;
class PowerAssertions;
class PowerSources;
class Processes;
class RunningApps;
class Workspace;
struct PlatformTexts;

// Every platform service the models use. The shell creates one backend
// (the Linux desktop or the simulated machine) and hands it to the models.
class Platform
{
public:
    // A backend can be destroyed through a Platform pointer.
    virtual ~Platform() = default;
    virtual Clock &clock() = 0;
    virtual LoginItemService &loginItems() = 0;
    virtual PermissionService &permissions() = 0;
    virtual Workspace &workspace() = 0;
    virtual const DisplayServices &displayServices() = 0;
    virtual ScreenService &screens() = 0;
    virtual AudioHardware &audio() = 0;
    virtual PowerSources &powerSources() = 0;
    virtual PowerAssertions &powerAssertions() = 0;
    virtual ActiveDisplays &activeDisplays() = 0;
    virtual RunningApps &runningApps() = 0;
    virtual Clipboard &clipboard() = 0;
    virtual FileDesk &files() = 0;
    virtual const PlatformTexts &texts() const = 0;
    virtual KeyboardTapService &keyboardTaps() = 0;
    virtual Alerts &alerts() = 0;
    virtual OverlayScreens &overlayScreens() = 0;
    virtual CameraService &camera() = 0;
    virtual SessionEvents &sessionEvents() = 0;
    virtual BacklightEvents &backlightEvents() = 0;
    virtual Processes &processes() = 0;
    virtual Notifications &notifications() = 0;
};
