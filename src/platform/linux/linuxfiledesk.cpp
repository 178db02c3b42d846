#include "linuxfiledesk.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Sends the call; runs the fallback when the bus is absent or the call fails.
void callOr(const QDBusMessage &message, const std::function<void()> &fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, fallback] {
        if (watcher->isError())
            fallback();
        watcher->deleteLater();
    });
}

} // namespace

QString LinuxFileDesk::temporaryDirectory()
{
    return QDir::tempPath();
}

void LinuxFileDesk::reveal(const QUrl &file)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QString::fromLatin1(file.toEncoded())} << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    callOr(message, [folder] { QDesktopServices::openUrl(folder); });
}

void LinuxFileDesk::openWith(const QUrl &url)
{
    const QVariantMap options{{QStringLiteral("ask"), true}};
    QDBusMessage message;
    if (url.isLocalFile()) {
        // The portal takes a file as a descriptor; O_PATH opens without
        // reading, so a pipe or device can't hold it up.
        const int fd = ::open(QFile::encodeName(url.toLocalFile()).constData(), O_PATH | O_CLOEXEC);
        if (fd < 0)
            return;
        message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                 QStringLiteral("OpenFile"));
        message << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
        ::close(fd); // the descriptor object holds its own copy
    } else {
        message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                 QStringLiteral("/org/freedesktop/portal/desktop"),
                                                 QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                 QStringLiteral("OpenURI"));
        message << QString() << url.toString() << options;
    }
    callOr(message, [url] { QDesktopServices::openUrl(url); });
}

QString LinuxFileDesk::fileIconName(const QString &path)
{
    // By name only: reading the file to sniff its type could block on a pipe.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    for (const QString &name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return name;
    }
    return QString();
}
