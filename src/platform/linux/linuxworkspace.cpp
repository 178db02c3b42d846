/*
 * Opens a URL in one of two ways. A "settings:" URL is mapped, by the desktop names given at
 * construction, to a settings program started detached. Any other URL with a scheme goes to Qt's
 * desktop services.
 */
#include "linuxworkspace.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

LinuxWorkspace::LinuxWorkspace(QString currentDesktop) : m_desktop(std::move(currentDesktop)) {}

std::optional<QStringList> LinuxWorkspace::settingsCommand(const QString &desktop, const QString &anchor)
{
    // The desktop value may hold several names separated by colons; "ubuntu:GNOME" becomes
    // {"ubuntu", "gnome"}, and a match on any one of them selects that desktop's command.
    const QStringList names = desktop.toLower().split(u':', Qt::SkipEmptyParts);
    const bool camera = anchor == QLatin1String("Privacy_Camera");
    const bool accessibility = anchor == QLatin1String("Privacy_Accessibility");
    // Only these two anchors are known; any other anchor gets no command on any desktop.
    if (!camera && !accessibility)
        return std::nullopt;
    if (names.contains(QLatin1String("gnome")) || names.contains(QLatin1String("unity"))
        || names.contains(QLatin1String("ubuntu")))
        return QStringList{QStringLiteral("gnome-control-center"),
                           camera ? QStringLiteral("camera") : QStringLiteral("universal-access")};
    // KDE and Xfce have a command only for accessibility, so a camera anchor there yields none.
    if (names.contains(QLatin1String("kde")) && accessibility)
        return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_access")};
    if (names.contains(QLatin1String("xfce")) && accessibility)
        return QStringList{QStringLiteral("xfce4-accessibility-settings")};
    return std::nullopt;
}

bool LinuxWorkspace::open(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("settings")) {
        const auto command = settingsCommand(m_desktop, url.path());
        // A command whose program is not on the search path is refused before anything is started.
        if (!command || QStandardPaths::findExecutable(command->first()).isEmpty())
            return false;
        return QProcess::startDetached(command->first(), command->mid(1));
    }
    return QDesktopServices::openUrl(url);
}
