#include "linuxplatform.h"

#include <QCoreApplication>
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
      m_workspace(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
      m_texts(linuxTexts()),
      m_displays(
          QStringLiteral("/"),
          [this](uint32_t id) { return LinuxDisplays::drmConnector(QStringLiteral("/"), m_screens.outputName(id)); },
          [this](uint32_t id) { return m_screens.isBuiltin(id); })
{
    // The sound model reads the devices as it is made; give the server a
    // moment to answer, without holding up a start where none runs.
    m_audio.waitForSync(500);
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
    t.pasteHint = QStringLiteral("Paste from clipboard (Ctrl+V)");
    return t;
}
