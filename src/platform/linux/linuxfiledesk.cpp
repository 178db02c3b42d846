/*
 * Shows, opens and labels files for the desk, sending each D-Bus request asynchronously through
 * callOr, whose fallback runs only on a missing bus or an error reply. Local files reach the
 * portal's OpenFile as a path-only descriptor, and a failure there leads to chooseApplication,
 * which lists matching desktop entries through the Chooser and launches the one picked. Callbacks
 * that may outlive the desk reach the alerts through a weak pointer to m_alerts, so a late launch
 * failure is dropped once the desk is gone.
 */
#include "linuxfiledesk.h"

#include "appchooser.h"
#include "platform/alerts.h"
#include "common/palette.h"

#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Sends the call; runs the fallback when the bus is absent or the call fails.
void callOr(QDBusConnection bus, const QDBusMessage &message, const std::function<void()> &fallback)
{
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    // The watcher lives until its call finishes and then deletes itself; a successful reply is
    // ignored.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, fallback] {
        if (watcher->isError())
            fallback();
        watcher->deleteLater();
    });
}

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void openFolderOf(const QUrl &file)
{
    // Opens the folder holding the file, never the file itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

} // namespace

// An empty folder list means the standard applications locations, and an empty chooser means
// menuChooser.
LinuxFileDesk::LinuxFileDesk(Alerts &alerts, QDBusConnection bus, QStringList applicationFolders, Chooser chooser)
    : m_alerts(std::make_shared<Alerts *>(&alerts)),
      m_bus(std::move(bus)),
      m_entries(applicationFolders.isEmpty() ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)
                                             : std::move(applicationFolders)),
      m_chooser(chooser ? std::move(chooser) : Chooser(&LinuxFileDesk::menuChooser))
{
}

QString LinuxFileDesk::temporaryDirectory()
{
    return QDir::tempPath();
}

void LinuxFileDesk::reveal(const QUrl &file)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, sent empty.
    message << QStringList{QString::fromLatin1(file.toEncoded())} << QString();
    callOr(m_bus, message, [file] { openFolderOf(file); });
}

void LinuxFileDesk::openWith(const QUrl &url)
{
    // "ask" requests the portal's application chooser rather than the default handler.
    const QVariantMap options{{QStringLiteral("ask"), true}};
    QDBusMessage message;
    if (url.isLocalFile()) {
        // The portal takes a file as a descriptor; O_PATH opens without
        // reading, so a pipe or device can't hold it up.
        const int fd = ::open(QFile::encodeName(url.toLocalFile()).constData(), O_PATH | O_CLOEXEC);
        // A file that can't be opened is dropped silently, with no fallback.
        if (fd < 0)
            return;
        message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                 QStringLiteral("OpenFile"));
        // The empty string is the parent window handle the portal takes first.
        message << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
        ::close(fd); // the descriptor object holds its own copy
        callOr(m_bus, message, [this, url] { chooseApplication(url); });
        return;
    }
    // A link of any other kind would go to whatever program claims its scheme.
    if (!isWebLink(url))
        return;
    message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                             QStringLiteral("/org/freedesktop/portal/desktop"),
                                             QStringLiteral("org.freedesktop.portal.OpenURI"),
                                             QStringLiteral("OpenURI"));
    message << QString() << url.toString() << options;
    callOr(m_bus, message, [url] { QDesktopServices::openUrl(url); });
}

void LinuxFileDesk::chooseApplication(const QUrl &file)
{
    const std::optional<QMimeType> type = AppChooser::fileType(file.toLocalFile());
    const QList<DesktopEntries::Entry> apps =
        type ? AppChooser::applicationsFor(*type, m_entries.entries()) : QList<DesktopEntries::Entry>();
    // With no known type or no application for it, the folder is shown instead.
    if (apps.isEmpty()) {
        openFolderOf(file);
        return;
    }
    QStringList names;
    for (const DesktopEntries::Entry &app : apps)
        names.append(app.name);
    m_chooser(names, [apps, file, alerts = std::weak_ptr(m_alerts)](int index) {
        // An index outside the list offered is ignored.
        if (index < 0 || index >= apps.size())
            return;
        const QString name = apps[index].name;
        AppChooser::launch(apps[index].path, file, [alerts, name](bool started) {
            // Locking fails once the desk, and with it m_alerts, is destroyed, so the failure goes
            // unreported.
            const std::shared_ptr<Alerts *> alive = alerts.lock();
            if (!started && alive) {
                (*alive)->runModal({QStringLiteral("%1 couldn't be started.").arg(name),
                                    QStringLiteral("The file wasn't opened. Choose another application for it."), {}});
            }
        });
    });
}

void LinuxFileDesk::menuChooser(const QStringList &names, std::function<void(int)> chosen)
{
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setStyleSheet(QStringLiteral("QMenu { background: rgba(30, 30, 32, 240); color: white;"
                                       " border: 1px solid rgba(255, 255, 255, 40); border-radius: 8px; padding: 4px; }"
                                       "QMenu::item { padding: 5px 18px; border-radius: 5px; }"
                                       "QMenu::item:selected { background: %1; }"
                                       "QMenu::item:disabled { color: rgba(255, 255, 255, 120); }")
                            .arg(Palette::blue.name()));
    // A disabled title that can't be chosen; only the actions below carry indices.
    menu->addAction(QStringLiteral("Open With"))->setEnabled(false);
    menu->addSeparator();
    for (int i = 0; i < names.size(); ++i) {
        // Plain text: an ampersand in a name is no shortcut mark.
        QAction *action = menu->addAction(QString(names[i]).replace(u'&', QStringLiteral("&&")));
        // The menu is the context, so the connection goes with the menu; each action reports its
        // own position in names.
        QObject::connect(action, &QAction::triggered, menu, [chosen, i] { chosen(i); });
    }
    // The menu frees itself when it closes, whether or not an item was picked.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(QCursor::pos());
}

QString LinuxFileDesk::fileIconName(const QString &path)
{
    // By name only: reading the file to sniff its type could block on a pipe.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The type's own icon comes first, then its generic one; the result is an empty string when
    // the theme has neither.
    for (const QString &name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return name;
    }
    return QString();
}
