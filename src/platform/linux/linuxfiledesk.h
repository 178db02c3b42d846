#pragma once

#include "desktopentries.h"
#include "platform/filedesk.h"

#include <QDBusConnection>
#include <QStringList>
#include <functional>
#include <memory>

class Alerts;

// Files on a freedesktop session: the file manager's ShowItems, the desktop
// portal's application chooser, the icon theme's MIME icons. Every D-Bus
// call goes out without waiting. Without a file manager the folder opens in
// the default handler; without a portal, "Open With" offers the installed
// applications for the file's type that GLib would start, shows the folder
// when there are none, and says so when the one chosen doesn't start. A
// file itself never goes to the default handler, which on some desktops
// runs a desktop entry or a script instead of showing it.
class LinuxFileDesk : public FileDesk
{
public:
    // Offers the application names; `chosen` gets the index picked, and is
    // never called when the user picks none.
    using Chooser = std::function<void(const QStringList &names, std::function<void(int)> chosen)>;

    // The alerts outlive the desk.
    explicit LinuxFileDesk(Alerts &alerts, QDBusConnection bus = QDBusConnection::sessionBus(),
                           QStringList applicationFolders = {}, Chooser chooser = {});

    QString temporaryDirectory() override;
    void reveal(const QUrl &file) override;
    void openWith(const QUrl &url) override;
    QString fileIconName(const QString &path) override;

    // A small menu at the pointer, in the panel's colours.
    static void menuChooser(const QStringList &names, std::function<void(int)> chosen);

private:
    void chooseApplication(const QUrl &file);

    // Held by a choice and a launch under way, which may end after the desk
    // is gone and then tell nobody.
    std::shared_ptr<Alerts *> m_alerts;
    QDBusConnection m_bus;
    DesktopEntries m_entries;
    Chooser m_chooser;
};
