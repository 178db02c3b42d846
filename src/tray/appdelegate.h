#pragma once

#include "desk/camerapreviewcontroller.h"
#include "desk/keyboardlockmanager.h"
#include "desk/ringlightcontroller.h"
#include "displays/backlightfollower.h"
#include "displays/displaymanager.h"
#include "power/batterymanager.h"
#include "power/keepawakemanager.h"
#include "pocket/filepocket.h"
#include "sound/audiooutputmanager.h"
#include "sound/inputmutemanager.h"
#include "startup/loginitemmanager.h"
#include "ui/audiooutputlistmodel.h"
#include "ui/displaylistmodel.h"
#include "ui/contentstate.h"
#include "ui/permissions.h"
#include "ui/pocketlistmodel.h"

#include <QObject>
#include <QPoint>
#include <memory>
#include <optional>

class Platform;
class PanelControl;
class PanelWindow;
class SettingsStore;
class SetupKeeper;
class TrayIcon;
struct BusModels;

// Owns every model for the life of the process, the tray icon and the panel,
// and calls the models when the panel opens and closes and when Tavlo quits.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // settings: where the user's setup is kept; without it nothing lasts
    // beyond this run.
    explicit AppDelegate(Platform &platform, SettingsStore *settings = nullptr, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Creates the tray icon; the panel follows shortly after, or at the
    // first click. Without a tray host the panel opens at once as a small
    // window.
    void applicationDidFinishLaunching();
    void togglePopover();
    // A click on the tray icon; a StatusNotifier host may say where it was,
    // in its own (the X server's) coordinates.
    void trayActivated(std::optional<QPoint> hostPoint);
    // Runs once, however many ways the end arrives.
    void applicationWillTerminate();

signals:
    // "Quit Tavlo" in the tray menu: the application should end, which
    // runs applicationWillTerminate.
    void quitRequested();
    // The panel is about to show, or has closed. It need not exist yet when
    // someone wants to follow it.
    void panelShowing();
    void panelClosed();

public:

    BatteryManager &battery() { return m_battery; }
    KeepAwakeManager &keepAwake() { return m_keepAwake; }
    DisplayManager &displayManager() { return m_displayManager; }
    InputMuteManager &inputMute() { return m_inputMute; }
    FilePocket &pocket() { return m_pocket; }
    CameraPreviewController &camera() { return m_camera; }
    KeyboardLockManager &keyboardLock() { return m_keyboardLock; }
    RingLightController &ringLight() { return m_ringLight; }
    AudioOutputManager &audio() { return m_audio; }
    LoginItemManager &loginItem() { return m_loginItem; }
    ContentState &contentState() { return m_contentState; }
    PanelWindow *popover() const { return m_popover.get(); }
    TrayIcon *statusItem() const { return m_statusItem.get(); }
    // The models and the panel, as the bus service acts on them.
    BusModels busModels();

private:
    // anchor: the point to hang the panel from, in Qt's coordinates; by
    // default the icon or the pointer.
    void openPopover(std::optional<QPoint> anchor = std::nullopt);
    void buildPanel();
    void preparePanel();
    void openFromMenu();
    void popoverWillShow();
    void popoverDidClose();
    void releaseMemory();

    Platform &m_platform;
    SettingsStore *m_settings;

    // Models, created in this order.
    BatteryManager m_battery;
    KeepAwakeManager m_keepAwake;
    DisplayManager m_displayManager;
    InputMuteManager m_inputMute;

    FilePocket m_pocket;
    CameraPreviewController m_camera;
    KeyboardLockManager m_keyboardLock;
    RingLightController m_ringLight;
    AudioOutputManager m_audio;
    LoginItemManager m_loginItem;
    // The desktop's brightness keys reach every display while sync is on.
    BacklightFollower m_backlightFollower;

    // The panel's own state and its windows onto the models and the platform.
    ContentState m_contentState;
    Permissions m_permissions;
    DisplayListModel m_displayRows;
    AudioOutputListModel m_outputRows;
    PocketListModel m_pocketRows;
    std::unique_ptr<SetupKeeper> m_setup;

    // The panel for the bus service; a child of this object.
    PanelControl *m_panelControl;

    // Declared last so that they go first: the panel's bindings read the models.
    std::unique_ptr<TrayIcon> m_statusItem;
    std::unique_ptr<PanelWindow> m_popover;
    bool m_terminated = false;
    // Where the host last said its icon was clicked, in its coordinates.
    std::optional<QPoint> m_lastHostPoint;
};
