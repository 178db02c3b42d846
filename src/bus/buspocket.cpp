#include "buspocket.h"

#include "pocket/filepocket.h"

#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

BusPocket::BusPocket(BusObject &object, FilePocket &pocket) : BusFacet(object), m_pocket(pocket)
{
    QObject::connect(&pocket, &FilePocket::itemsChanged, context(), [this] { changed(); });
}

QVariantMap BusPocket::properties() const
{
    return {{QStringLiteral("Count"), uint(m_pocket.items().size())}};
}

uint BusPocket::Add(const QStringList &paths)
{
    // The text here and now, which is cheap and leaves only short paths to
    // keep while the caller is checked; the files then off the GUI thread,
    // as a network or FUSE mount may keep stat waiting; back here to add.
    answerLater([this, text = PocketPaths::checkText(paths, FilePocket::capacity)](const BusCall &call) {
        if (!text.ok())
            return call.fail(BusCall::invalidArgs, text.error);
        QtConcurrent::run(QThreadPool::globalInstance(), [paths = text.paths] { return PocketPaths::checkFiles(paths); })
            .then(context(), [this, call](const PocketPaths::Checked &files) { add(call, files); });
    });
    return 0;
}

void BusPocket::add(const BusCall &call, const PocketPaths::Checked &files)
{
    if (!files.ok())
        return call.fail(BusCall::invalidArgs, files.error);
    QList<QUrl> urls;
    for (const QString &path : files.paths)
        urls.append(QUrl::fromLocalFile(path));
    const int free = m_pocket.freePlaces();
    if (urls.size() > free)
        return call.fail(BusCall::refused,
                         QStringLiteral("the pocket has room for %1 more of the %2 files (it holds %3); nothing was added")
                             .arg(std::max(free, 0))
                             .arg(urls.size())
                             .arg(FilePocket::capacity));
    m_pocket.add(urls);
    const uint added = uint(free - m_pocket.freePlaces());
    if (!m_pocket.statusText().isEmpty())
        return call.fail(BusCall::refused, m_pocket.statusText());
    call.reply({added});
}
