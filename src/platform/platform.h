#pragma once

class AudioHardware;
class Clipboard;
class Clock;
class LoginItemService;
class ScreenService;
struct DisplayServices;
class FileDesk;
class PermissionService;
class Workspace;
struct PlatformTexts;

// Every platform service the models use. The shell creates one backend
// (the Linux desktop or the simulated machine) and hands it to the models.
class Platform
{
public:
    virtual ~Platform() = default;
    virtual Clock &clock() = 0;
    virtual LoginItemService &loginItems() = 0;
    virtual PermissionService &permissions() = 0;
    virtual Workspace &workspace() = 0;
    virtual const DisplayServices &displayServices() = 0;
    virtual ScreenService &screens() = 0;
    virtual AudioHardware &audio() = 0;
    virtual Clipboard &clipboard() = 0;
    virtual FileDesk &files() = 0;
    virtual const PlatformTexts &texts() const = 0;
};
