#pragma once

#include "manualclock.h"
#include "simclipboard.h"
#include "simfiledesk.h"
#include "simaudio.h"
#include "simdisplays.h"
#include "simpower.h"
#include "simprocesses.h"
#include "simalerts.h"
#include "simcamera.h"
#include "simkeyboard.h"
#include "simoverlayscreens.h"
#include "simsessionevents.h"
#include "simbacklightevents.h"
#include "platform/qtclock.h"
#include "platform/loginitemservice.h"
#include "platform/permissionservice.h"
#include "platform/platform.h"
#include "platform/platformtexts.h"
#include "platform/workspace.h"

#include <QList>
#include <QUrl>

// The simulated login-item registry. Tests set the status and what the
// next register or unregister does.
class SimLoginItems : public LoginItemService
{
public:
    int status() override { return statusValue; }
    std::optional<QString> registerApp() override;
    std::optional<QString> unregisterApp() override;

    int statusValue = NotRegistered;
    int statusAfterRegister = Enabled;      // e.g. RequiresApproval
    std::optional<QString> registerError;   // refuse with this description
    std::optional<QString> unregisterError;
    int registerCalls = 0;
    int unregisterCalls = 0;
};

class SimPermissions : public PermissionService
{
public:
    bool cameraAuthorized() override { return camera; }
    bool accessibilityTrusted() override { return accessibility; }

    bool camera = false;
    bool accessibility = true;
};

class SimWorkspace : public Workspace
{
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return desktop ? desktop->open(url) : opens;
    }

    QList<QUrl> opened;
    bool opens = true;
    // The demo opens pages and links on the real desktop, so that its
    // buttons show what they would do there.
    Workspace *desktop = nullptr;
};

// The machine behind --simulate and the tests: every platform service in
// memory, with its controls public.
class SimMachine : public Platform
{
public:
    // Tests drive the manual clock; the demo behind --simulate runs in real time.
    explicit SimMachine(bool realTime = false);

    Clock &clock() override { return m_realTime ? static_cast<Clock &>(m_qtClock) : manualClock; }
    LoginItemService &loginItems() override { return logins; }
    PermissionService &permissions() override { return perms; }
    Workspace &workspace() override { return work; }
    const PlatformTexts &texts() const override { return platformTexts; }
    const DisplayServices &displayServices() override { return displays.api; }
    ScreenService &screens() override { return displays; }
    AudioHardware &audio() override { return sound; }
    PowerSources &powerSources() override { return power; }
    PowerAssertions &powerAssertions() override { return assertions; }
    ActiveDisplays &activeDisplays() override { return displayCount; }
    RunningApps &runningApps() override { return apps; }
    KeyboardTapService &keyboardTaps() override { return keyboard; }
    Alerts &alerts() override { return warnings; }
    OverlayScreens &overlayScreens() override { return overlays; }
    CameraService &camera() override { return webcam; }
    Clipboard &clipboard() override { return clip; }
    FileDesk &files() override { return fileDesk; }
    SessionEvents &sessionEvents() override { return session; }
    BacklightEvents &backlightEvents() override { return backlightNews; }
    Processes &processes() override { return procs; }
    Notifications &notifications() override { return notices; }

    // The desktop sets the built-in panel's backlight (its brightness keys),
    // and says so if it announces such changes.
    void setBacklightFromOutside(float level);

    // The demo machine's hardware: a built-in panel the system dims, a DDC
    // monitor, a monitor without DDC and one whose DDC/CI never answers; built-in speakers, a USB DAC, a
    // Bluetooth speaker and a microphone; a charging battery; two apps.
    void addDemoHardware();
    // What the demo's pocket starts with: a picture with a line of text and a link.
    QList<QUrl> demoPocketItems();

    ManualClock manualClock;
    SimLoginItems logins;
    SimPermissions perms;
    SimWorkspace work;
    SimDisplays displays;
    SimAudio sound;
    SimPowerSources power;
    SimAssertions assertions;
    SimActiveDisplays displayCount;
    SimRunningApps apps;
    SimClipboard clip;
    SimFileDesk fileDesk;
    PlatformTexts platformTexts;
    SimKeyboard keyboard{perms};
    SimAlerts warnings;
    SimOverlayScreens overlays;
    SimCamera webcam;
    SimSessionEvents session;
    SimBacklightEvents backlightNews;
    SimProcesses procs;
    SimNotifications notices;

private:
    bool m_realTime;
    QtClock m_qtClock;
};
