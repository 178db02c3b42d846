#include "appdelegate.h"

#include "bus/busmodels.h"
#include "hostpoint.h"
#include "panelplacement.h"
#include "panelwindow.h"
#include "shelloverview.h"
#include "platform/activedisplays.h"
#include "platform/logging.h"
#include "platform/overlayscreens.h"
#include "platform/platform.h"
#include "platform/platformtexts.h"
#include "platform/sessionevents.h"
#include "settings/settingsstore.h"
#include "settings/setupkeeper.h"
#include "trayicon.h"
#include "trayimage.h"
#include "ui/controlaccessible.h"
#include "ui/pocketiconprovider.h"

#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

namespace {
constexpr int panelBuildDelayMs = 300;

// The panel as the bus service reaches it.
class AppPanel final : public PanelControl
{
public:
    explicit AppPanel(AppDelegate &app) : PanelControl(&app), m_app(app)
    {
        connect(&app, &AppDelegate::panelShowing, this, &PanelControl::shownChanged);
        connect(&app, &AppDelegate::panelClosed, this, &PanelControl::shownChanged);
    }

    bool isShown() const override { return m_app.popover() && m_app.popover()->isShown(); }
    void toggle() override { m_app.togglePopover(); }

private:
    AppDelegate &m_app;
};
} // namespace

AppDelegate::AppDelegate(Platform &platform, SettingsStore *settings, QObject *parent)
    : QObject(parent),
      m_platform(platform),
      m_settings(settings),
      m_battery(platform.powerSources()),
      m_keepAwake({platform.powerAssertions(), platform.powerSources(), platform.activeDisplays(),
                   platform.runningApps(), platform.clock(), platform.processes(), platform.notifications()}),
      m_displayManager(platform.displayServices(), platform.screens(), platform.clock()),
      m_inputMute(platform.audio()),
      m_pocket(platform.clipboard(), platform.files(), platform.workspace(), platform.clock(), ::getuid(),
               platform.texts().pasteHint),
      m_camera(platform.camera(), platform.alerts(), platform.workspace(), platform.texts()),
      m_keyboardLock(platform.keyboardTaps(), platform.alerts(), platform.clock(), platform.texts(),
                     platform.sessionEvents()),
      m_ringLight(platform.overlayScreens()),
      m_audio(platform.audio()),
      m_loginItem(platform.loginItems(), platform.texts()),
      m_backlightFollower(m_displayManager, platform.backlightEvents(), platform.clock()),
      m_contentState(m_loginItem),
      m_permissions(platform),
      m_displayRows(m_displayManager),
      m_outputRows(m_audio),
      m_pocketRows(m_pocket),
      m_panelControl(new AppPanel(*this))
{
    m_contentState.setTabRefresh(TavloTab::Sound, {[this] { m_audio.refresh(); }});
    m_contentState.setTabRefresh(TavloTab::Screens, {[this] { m_displayManager.refresh(); }});
    m_contentState.setTabRefresh(TavloTab::Desk, {[this] { m_battery.refresh(); }, [this] { m_inputMute.refresh(); },
                                                  [this] { m_keepAwake.refreshAvailableApps(); }});
    connect(&platform.activeDisplays(), &ActiveDisplays::reconfigured, &m_displayManager,
            &DisplayManager::screensReconfigured);
    // Monitors that slept may come back at a level of their own.
    connect(&platform.sessionEvents(), &SessionEvents::awoke, &m_displayManager, &DisplayManager::recheckMonitors);
    if (m_settings) {
        m_setup = std::make_unique<SetupKeeper>(*m_settings, m_keepAwake, m_displayManager, m_audio);
        m_contentState.setSettingsNote(m_settings->note());
        connect(m_settings, &SettingsStore::noteChanged, this,
                [this] { m_contentState.setSettingsNote(m_settings->note()); });
    }
    // The pocket shows what it holds: nothing to refresh.
    m_contentState.setTabRefresh(TavloTab::Pocket, {});
    // The panel observes every model but the camera check.
    for (QObject *model : std::initializer_list<QObject *>{&m_battery, &m_keepAwake, &m_displayManager, &m_inputMute,
                                                           &m_pocket, &m_keyboardLock, &m_ringLight, &m_audio,
                                                           &m_loginItem})
        m_contentState.observe(model);
}

AppDelegate::~AppDelegate() = default;

BusModels AppDelegate::busModels()
{
    return {m_displayManager, m_platform.activeDisplays(), m_audio, m_keepAwake, m_keyboardLock, m_inputMute,
            m_pocket, m_contentState, *m_panelControl, m_platform.texts()};
}

void AppDelegate::applicationDidFinishLaunching()
{
    const QString symbol = QStringLiteral("slider.horizontal.3");
    m_statusItem = std::make_unique<TrayIcon>(QDBusConnection::sessionBus(), trayImage(symbol), QStringLiteral("Tavlo"));
    m_statusItem->setIconName(trayIconName, trayIconThemePath());
    m_statusItem->setInkedIcon([symbol](const QColor &ink) { return trayImage(symbol, ink); });
    connect(m_statusItem.get(), &TrayIcon::activated, this, &AppDelegate::trayActivated);
    connect(m_statusItem.get(), &TrayIcon::openRequested, this, &AppDelegate::openFromMenu);
    connect(m_statusItem.get(), &TrayIcon::quitRequested, this, &AppDelegate::quitRequested);
    m_statusItem->show();
    // No tray host: the panel is a small window and a second start of Tavlo
    // toggles it. The icon appears by itself if a host starts later.
    if (!m_statusItem->hostPresent()) {
        togglePopover();
        return;
    }
    // Building the panel holds the GUI thread for about 100 ms: the host
    // embeds and draws the icon first. A click before then builds it at once.
    QTimer::singleShot(panelBuildDelayMs, this, &AppDelegate::preparePanel);
}

void AppDelegate::preparePanel()
{
    if (m_popover)
        return;
    buildPanel();
    // One frame drawn offscreen now makes the window, its scene graph and
    // glyphs, which the first opening would otherwise make after the click.
    m_popover->grabWindow();
}

void AppDelegate::buildPanel()
{
    if (m_popover)
        return;
    ControlAccessible::install();
    m_popover = std::make_unique<PanelWindow>();
    connect(m_popover.get(), &PanelWindow::willShow, this, &AppDelegate::popoverWillShow);
    connect(m_popover.get(), &PanelWindow::didClose, this, &AppDelegate::popoverDidClose);
    // Brought back from the taskbar: an opening like any other.
    connect(m_popover.get(), &PanelWindow::restored, this, [this] { openPopover(); });
    m_ringLight.stayBelow(m_popover.get());
    m_popover->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_popover->engine()->addImageProvider(QStringLiteral("pocketicon"), new PocketIconProvider);
    m_popover->setInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(&m_contentState)},
                                     {QStringLiteral("loginItem"), QVariant::fromValue(&m_loginItem)},
                                     {QStringLiteral("permissions"), QVariant::fromValue(&m_permissions)},
                                     {QStringLiteral("displayManager"), QVariant::fromValue(&m_displayManager)},
                                     {QStringLiteral("displayRows"), QVariant::fromValue(&m_displayRows)},
                                     {QStringLiteral("audio"), QVariant::fromValue(&m_audio)},
                                     {QStringLiteral("outputRows"), QVariant::fromValue(&m_outputRows)},
                                     {QStringLiteral("battery"), QVariant::fromValue(&m_battery)},
                                     {QStringLiteral("keepAwake"), QVariant::fromValue(&m_keepAwake)},
                                     {QStringLiteral("inputMute"), QVariant::fromValue(&m_inputMute)},
                                     {QStringLiteral("yourComputer"), m_platform.texts().yourComputer},
                                     {QStringLiteral("camera"), QVariant::fromValue(&m_camera)},
                                     {QStringLiteral("keyboardLock"), QVariant::fromValue(&m_keyboardLock)},
                                     {QStringLiteral("ringLight"), QVariant::fromValue(&m_ringLight)},
                                     {QStringLiteral("pocket"), QVariant::fromValue(&m_pocket)},
                                     {QStringLiteral("pocketRows"), QVariant::fromValue(&m_pocketRows)}});
    m_popover->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavlo/ContentView.qml")));
    for (const QQmlError &error : m_popover->errors())
        qCWarning(lcShell).noquote() << error.toString();
}

void AppDelegate::togglePopover()
{
    if (!m_statusItem)
        return;
    buildPanel();
    if (m_popover->isShown()) {
        m_popover->performClose();
        return;
    }
    openPopover();
}

void AppDelegate::trayActivated(std::optional<QPoint> hostPoint)
{
    // A click on the icon that took the focus from the open panel has
    // already closed it; it must not open it again.
    if (!m_statusItem)
        return;
    buildPanel();
    if (m_popover->justDismissed())
        return;
    if (hostPoint)
        m_lastHostPoint = hostPoint;
    if (m_popover->isShown())
        m_popover->performClose();
    else
        openPopover(hostPoint ? std::optional(logicalFromHost(*hostPoint, scaledScreens())) : std::nullopt);
}

void AppDelegate::openFromMenu()
{
    if (!m_statusItem)
        return;
    buildPanel();
    if (m_popover->isShown())
        return;
    // A menu entry carries no place. Where the host gave one before, the
    // icon is there; on X11 the pointer is on the menu, by the icon.
    // Through XWayland the pointer Qt knows stays where it last crossed an X
    // window: the top-right corner of the main screen, where GNOME keeps
    // its icons, is nearer the truth.
    if (m_lastHostPoint) {
        openPopover(logicalFromHost(*m_lastHostPoint, scaledScreens()));
    } else if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && QGuiApplication::primaryScreen()) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        openPopover(QPoint(area.right(), area.top()));
    } else {
        openPopover();
    }
}

void AppDelegate::openPopover(std::optional<QPoint> anchor)
{
    // Where the click was, before the refreshes below take their time. Only
    // X windows update the pointer Qt knows.
    const QPoint pointer = anchor ? *anchor : QCursor::pos();
    m_popover->noteOpenRequest();
    leaveShellOverview(QDBusConnection::sessionBus());
    m_battery.refresh();
    m_displayManager.refresh();
    m_inputMute.refresh();
    m_audio.refresh();

    const bool tray = m_statusItem && m_statusItem->hostPresent();
    m_popover->setMode(tray ? PanelWindow::Mode::Popover : PanelWindow::Mode::Window);
    // Asked at every opening: a compositor may have started or quit since.
    const bool floating = tray && m_platform.overlayScreens().compositing();
    m_popover->setFloating(floating);
    QList<PanelScreen> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    const QRect icon = tray ? m_statusItem->iconGeometry() : QRect();
    m_popover->showAt(tray ? panelPlacement(icon, screens, pointer, PanelWindow::fullSize(),
                                            floating ? PanelWindow::floatingGap : 0)
                           : windowPlacement(screens, pointer, PanelWindow::fullSize()));
}

void AppDelegate::popoverWillShow()
{
    m_displayManager.startLiveUpdates();
    m_audio.refresh();
    m_loginItem.refresh();
    emit panelShowing();
}

void AppDelegate::popoverDidClose()
{
    m_displayManager.stopLiveUpdates();
    emit panelClosed();
    // Once the closing is drawn, give back what a closed panel doesn't need.
    QTimer::singleShot(0, this, &AppDelegate::releaseMemory);
}

void AppDelegate::releaseMemory()
{
    if (!m_popover || m_popover->isShown())
        return;
    // The pages the closed panel let go of are deleted later: now. Their
    // scene-graph nodes go at the window's next frame, which a closed
    // window never draws; one drawn offscreen frees them (about a frame's
    // CPU, once per closing).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_popover->grabWindow();
    m_popover->releaseResources();
    m_popover->engine()->collectGarbage();
    malloc_trim(0);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // The aggregate device must not outlive Tavlo.
    const bool syncing = m_audio.isSyncing();
    m_audio.stopSync();
    // X keeps a gamma ramp after its client is gone: put the old ones back.
    m_displayManager.restoreSoftwareBrightness();
    // A change made just now is not left waiting for its moment.
    if (m_settings)
        m_settings->flush();
    qCInfo(lcShell).noquote() << (syncing ? "termination hook ran, stopping the sync" : "termination hook ran");
}
