#include "linuxplatform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

QStringList temporaryFolders()
{
    QStringList folders{QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")};
    folders.removeDuplicates();
    return folders;
}

} // namespace

LinuxPlatform::LinuxPlatform()
    : m_logins(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
               QCoreApplication::applicationFilePath(), temporaryFolders()),
      m_permissions(QStringLiteral("/"), &m_keyboardTaps),
      m_workspace(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
      m_texts(linuxTexts()),
      m_displays(
          QStringLiteral("/"),
          [this](uint32_t id) { return LinuxDisplays::drmConnector(QStringLiteral("/"), m_screens.outputName(id)); },
          [this](uint32_t id) { return m_screens.isBuiltin(id); }),
      m_inhibitors(QDBusConnection::sessionBus(), QGuiApplication::platformName() == QLatin1String("xcb")),
      m_apps(DesktopEntries(QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)),
             QStringLiteral("tavlo"))
{
    QObject::connect(&m_powerEvents, &UeventMonitor::event, &m_power, &PowerSources::changed);
}

PlatformTexts LinuxPlatform::linuxTexts()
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
    t.yourComputer = QStringLiteral("your computer");
    t.pasteHint = QStringLiteral("Paste from clipboard (Ctrl+V)");
    return t;
}
