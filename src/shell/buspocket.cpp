/*
 * Serves the file pocket over D-Bus: a Count property follows the pocket's items, and Add puts
 * local files into it. Add checks every path, and checks that enough places are free, before
 * anything reaches the pocket, and the call runs only once BusService::accept has confirmed the
 * caller's user.
 */
#include "buspocket.h"

#include "busservice.h"
#include "pocket/filepocket.h"

#include <QDir>
#include <QUrl>

BusPocket::BusPocket(BusService &service, FilePocket &pocket)
    : QDBusAbstractAdaptor(&service), m_service(service), m_pocket(pocket)
{
    setAutoRelaySignals(false);
    // The service compares each new snapshot with the last one sent, so an itemsChanged that
    // leaves the count unchanged sends nothing.
    m_service.watchProperties(interfaceName, [this] { return QVariantMap{{QStringLiteral("Count"), count()}}; });
    connect(&pocket, &FilePocket::itemsChanged, this, [this] { m_service.changed(interfaceName); });
}

uint BusPocket::count() const
{
    return uint(m_pocket.items().size());
}

uint BusPocket::Add(const QStringList &paths)
{
    m_service.accept([this, paths](const BusCall &call) {
        if (paths.isEmpty())
            return call.fail(BusCall::invalidArgs, QStringLiteral("no file given"));
        QList<QUrl> urls;
        for (const QString &path : paths) {
            // Relative to what? Only the caller knows its folder.
            if (path.isEmpty() || !QDir::isAbsolutePath(path))
                return call.fail(BusCall::invalidArgs, QStringLiteral("not an absolute path: %1").arg(path));
            urls.append(QUrl::fromLocalFile(path));
        }
        // Checked against all files at once, so a request too large is refused before any file is
        // added.
        const int free = m_pocket.freePlaces();
        if (urls.size() > free)
            return call.fail(BusCall::refused,
                             QStringLiteral("the pocket has room for %1 more of the %2 files (it holds %3); nothing was added")
                                 .arg(std::max(free, 0))
                                 .arg(urls.size())
                                 .arg(FilePocket::capacity));
        m_pocket.add(urls);
        // Counted from the change in free places rather than from the number of paths: with 3 free
        // and 2 paths, a pocket that takes only 1 goes to 2 free, and 1 is reported.
        const uint added = uint(free - m_pocket.freePlaces());
        // A status text after adding turns the call into a refusal carrying that text, and the
        // added count is then not sent, even if some files went in.
        if (!m_pocket.statusText().isEmpty())
            return call.fail(BusCall::refused, m_pocket.statusText());
        call.reply({added});
    });
    return 0;
}
