/*
 * Builds the Linux platform's services in one constructor, with most of them made as members in
 * the initializer list. Overlay dimming is then added for Wayland, and the DRM screen layer is
 * built last on top of either it or the X11 screens. Helpers here supply the temporary folders,
 * the login-item program path and the rectangle of a Qt screen for an output name.
 */
#include "linuxplatform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>

namespace {

QStringList temporaryFolders()
{
    // When the temporary path is /tmp itself the list repeats it, so duplicates are removed.
    QStringList folders{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    folders.removeDuplicates();
    return folders;
}

// The desktop rectangle of the Qt screen showing an X output.
std::optional<QRect> screenFrame(const QString &outputName)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        // An empty name never matches, even a screen whose name is empty.
        if (!outputName.isEmpty() && screen->name() == outputName)
            return screen->geometry();
    }
    return std::nullopt;
}

// The `tavlo` a user runs, which started this tray program: beside it in a
// build tree, in the folder of programs when installed. Login items name it.
QString commandLineProgram()
{
    const QDir own(QCoreApplication::applicationDirPath());
    const QString beside = own.filePath(QStringLiteral("tavlo"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Falls back to the build-time folder of programs; cleanPath drops any "." or ".." the join
    // leaves.
    return QDir::cleanPath(own.filePath(QStringLiteral(TAVLO_BIN_DIR "/tavlo")));
}

} // namespace

// m_displays looks connectors up through m_drmScreens, which is only set at the end of this body,
// so it must not ask before then.
LinuxPlatform::LinuxPlatform(SessionKind session)
    : m_wayland(isWayland(session)),
      m_logins(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
               commandLineProgram(), temporaryFolders()),
      m_permissions(QStringLiteral("/"), &m_keyboardTaps, m_wayland ? &m_evdevTaps : nullptr),
      m_workspace(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
      m_texts(PlatformTexts::forLinux(m_wayland)),
      m_screens(GammaJournal::pathFor(qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("DISPLAY"))),
      m_displays(QStringLiteral("/"), [this](uint32_t id) { return m_drmScreens->connectorOf(id); }),
      m_audio(loadPulseAudio()),
      m_inhibitors(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                   QGuiApplication::platformName() == QLatin1String("xcb")),
      m_activeDisplays(QStringLiteral("/")),
      m_apps(DesktopEntries(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)),
             QStringLiteral("tavlo")),
      m_files(m_alerts),
      m_sessionEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus()),
      m_backlightEvents(QDBusConnection::sessionBus()),
      m_notifications(QDBusConnection::sessionBus())
{
    // Every uevent the monitor emits is passed to the power sources' changed slot.
    QObject::connect(&m_powerEvents, &UeventMonitor::event, &m_power, &PowerSources::changed);
    if (m_wayland) {
        m_overlayDimming = std::make_unique<OverlayDimming>(m_screens, m_overlayScreens, [this](uint32_t id) {
            // Overlay dimming places its windows on the Qt screen of the X output; an unknown
            // output gives no rectangle.
            return screenFrame(m_screens.outputName(id));
        });
    }
    // The backlight and DDC/CI go by the kernel's connectors, whatever the
    // session; X's screens serve software dimming.
    m_drmScreens = std::make_unique<DrmScreens>(
        QStringLiteral("/"), m_overlayDimming ? static_cast<ScreenService &>(*m_overlayDimming) : m_screens,
        [this](uint32_t id) { return m_screens.outputName(id); }, [this](uint32_t id) { return m_screens.edid(id); },
        [this](uint32_t id) { return m_screens.modeSize(id); },
        [this](const DrmConnector &connector) { return m_displays.reachable(connector); });
}

