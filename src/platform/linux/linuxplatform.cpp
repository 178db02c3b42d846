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
    QStringList folders{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    folders.removeDuplicates();
    return folders;
}

// The desktop rectangle of the Qt screen showing an X output.
std::optional<QRect> screenFrame(const QString &outputName)
{
    for (QScreen *screen : QGuiApplication::screens()) {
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
    return QDir::cleanPath(own.filePath(QStringLiteral(TAVLO_BIN_DIR "/tavlo")));
}

} // namespace

LinuxPlatform::LinuxPlatform(SessionKind session)
    : m_wayland(isWayland(session)),
      m_logins(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
               commandLineProgram(), temporaryFolders()),
      m_permissions(QStringLiteral("/"), &m_keyboardTaps, m_wayland ? &m_evdevTaps : nullptr),
      m_workspace(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
      m_texts(linuxTexts(m_wayland)),
      m_screens(GammaJournal::pathFor(qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("DISPLAY"))),
      m_displays(QStringLiteral("/"), [this](uint32_t id) { return m_drmScreens->connectorOf(id); }),
      m_audio(loadPulseAudio()),
      m_inhibitors(QDBusConnection::sessionBus(), QGuiApplication::platformName() == QLatin1String("xcb")),
      m_activeDisplays(QStringLiteral("/")),
      m_apps(DesktopEntries(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)),
             QStringLiteral("tavlo")),
      m_files(m_alerts),
      m_sessionEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus()),
      m_backlightEvents(QDBusConnection::sessionBus())
{
    QObject::connect(&m_powerEvents, &UeventMonitor::event, &m_power, &PowerSources::changed);
    if (m_wayland) {
        m_overlayDimming = std::make_unique<OverlayDimming>(m_screens, m_overlayScreens, [this](uint32_t id) {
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

PlatformTexts LinuxPlatform::linuxTexts(bool wayland)
{
    PlatformTexts t;
    t.loginApprovalHint = QStringLiteral("Turn it on in your desktop's startup applications.");
    t.loginNotFoundHint = QStringLiteral("Install Tavlo outside a temporary or build folder to enable this.");
    t.cameraSettingsLink = QStringLiteral("settings:Privacy_Camera");
    t.accessibilitySettingsLink = QStringLiteral("settings:Privacy_Accessibility");
    t.cameraHelp = QStringLiteral("No camera settings here: add yourself to the video group, then log in again.");
    t.accessibilityHelp = QStringLiteral("No settings here: the keyboard lock needs an X11 session "
                                         "where no other program holds the keyboard.");
    // X11 has no permission for a keyboard grab: only another program's grab
    // or a session without X stands in the way.
    t.accessibilityInstruction = QStringLiteral("Close the program that holds the keyboard (a screen locker, a game "
                                                "or an open menu) or log in to an X11 session, then try again.");
    t.cameraInstruction = QStringLiteral("Give your user read-write access to the camera (usually through the video group), "
                                         "log in again, then try again.");
    t.keyboardTapFailure = QStringLiteral("Another program holds the keyboard (a screen locker, a game or an open "
                                          "menu). Close it, then try again.");
    t.keyboardTapHeldElsewhere = t.keyboardTapFailure;
    t.keyboardTapNoKeyboard = QStringLiteral("Tavlo found no keyboard to lock. Connect one, then try again.");
    if (wayland) {
        // Here the lock grabs the input devices themselves.
        t.accessibilityHelp = QStringLiteral("No settings here: the keyboard lock needs read access to the "
                                             "keyboards under /dev/input (usually through the input group).");
        t.accessibilityInstruction = QStringLiteral("Give your user read access to the keyboards under /dev/input "
                                                    "(usually through the input group), log in again, then try again.");
        t.keyboardTapFailure = QStringLiteral("Tavlo couldn't read every keyboard under /dev/input: give your user "
                                              "read access to them (usually through the input group), log in "
                                              "again, then try again.");
        t.keyboardTapNoKeyboard = QStringLiteral("Tavlo found no keyboard under /dev/input. Connect one, then try "
                                                 "again.");
        t.keyboardTapHeldElsewhere = QStringLiteral("Another program holds a keyboard under /dev/input (a game, a key "
                                                    "remapper or a screen locker). Close it, then try again.");
    }
    t.yourComputer = QStringLiteral("your computer");
    t.pasteHint = QStringLiteral("Paste from clipboard (Ctrl+V)");
    return t;
}
