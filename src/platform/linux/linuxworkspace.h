#pragma once

#include "platform/workspace.h"

#include <QString>
#include <QStringList>
#include <optional>

// Opens web and file addresses with the desktop's handlers, and
// "settings:<anchor>" with the running desktop's settings program.
class LinuxWorkspace : public Workspace
{
public:
    explicit LinuxWorkspace(QString currentDesktop);

    bool open(const QUrl &url) override;

    // The command that shows the settings page for an anchor on a desktop
    // (the XDG_CURRENT_DESKTOP value), if that desktop has one.
    static std::optional<QStringList> settingsCommand(const QString &desktop, const QString &anchor);

private:
    QString m_desktop;
};
