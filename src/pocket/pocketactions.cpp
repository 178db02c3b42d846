/*
 * Carries out what the user does with a single pocket item: reading a picture's text on a worker
 * thread and putting it on the clipboard, copying an item's address, opening or revealing it,
 * building drag payloads and picking row icons. Items, status, clipboard, file desk, workspace and
 * clock are borrowed references that must outlive this object, while PocketShared is held by
 * shared pointer and captured into worker lambdas. A recognition marks its item busy and adds one
 * to m_recognitions. Its continuation runs back on this object's thread, clears busy, reports load
 * problems, and lets idle engines go once the count reaches zero.
 */
#include "pocketactions.h"

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/filedesk.h"
#include "platform/workspace.h"
#include "pocketitems.h"
#include "pocketshared.h"
#include "pocketstatus.h"
#include "pockettexts.h"

#include <QMimeData>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Payload built by copyItem for this format is the word "copy", a newline, then the encoded URL.
const QString copiedFilesType = QStringLiteral("x-special/gnome-copied-files");

// Carried from the worker to the GUI-thread continuation; text stays empty when loading failed or
// no line was recognized.
struct Recognition
{
    ImageTools::LoadStatus status = ImageTools::LoadStatus::Unreadable;
    bool incomplete = false;
    std::optional<QString> text;
};

} // namespace

PocketActions::PocketActions(std::shared_ptr<PocketShared> shared, PocketItems &items, PocketStatus &status,
                             Clipboard &clipboard, FileDesk &files, Workspace &workspace, Clock &clock,
                             QObject *parent)
    : QObject(parent),
      m_shared(std::move(shared)),
      m_items(items),
      m_status(status),
      m_clipboard(clipboard),
      m_files(files),
      m_workspace(workspace),
      m_clock(clock)
{
}

void PocketActions::recognizeText(quint64 item)
{
    const PocketItem *found = m_items.find(item);
    // Busy items are skipped so one picture never has two recognitions at once.
    if (!found || !PocketItem::isImage(found->url) || found->busy)
        return;
    m_items.setBusy(item, true);
    // Paired with the decrement in the continuation; the engines are released only when no
    // recognition is left.
    ++m_recognitions;
    m_status.reset();
    QtConcurrent::run(QThreadPool::globalInstance(),
                      [shared = m_shared, path = found->url.toLocalFile(), own = found->own] {
                          Recognition result;
                          // Slot lives until the lambda returns, so any releaser load puts in it
                          // holds on through recognition too.
                          std::optional<QSemaphoreReleaser> slot;
                          ImageTools::Loaded loaded = shared->load(path, own, slot);
                          result.status = loaded.status;
                          result.incomplete = loaded.incomplete;
                          if (loaded.status != ImageTools::LoadStatus::Ok)
                              return result;
                          const QStringList lines = shared->recognizer.recognize(std::move(loaded.image));
                          if (!lines.isEmpty())
                              result.text = lines.join(u'\n');
                          return result;
                      })
        .then(this, [this, item](const Recognition &result) {
            // Busy is cleared first, on every outcome, so the item can be tried again.
            m_items.setBusy(item, false);
            // A load failure message takes precedence over the incomplete notice.
            if (const auto text = PocketTexts::loadFailure(result.status))
                m_status.set(*text);
            else if (result.incomplete)
                m_status.set(QStringLiteral("This picture is incomplete: the file ends early or is damaged in places. "
                                            "Text was read from what is there."));
            const std::optional<QString> &text = result.text;
            // An idle engine would hold its model in memory for nothing.
            // Ending it and trimming take a while: not on this thread.
            if (--m_recognitions == 0)
                QThreadPool::globalInstance()->start([shared = m_shared] { shared->recognizer.releaseIdle(); });
            // Nothing recognized: the clipboard is left as it was.
            if (!text)
                return;
            auto *data = new QMimeData;
            data->setText(*text);
            m_clipboard.setMimeData(data);
            // The text is copied even if the item was removed meanwhile; only the "copied" mark
            // needs the item.
            if (!m_items.find(item))
                return;
            m_items.setCopied(item);
            // Released from the unique pointer and given this as parent; the fired handler deletes
            // it with deleteLater.
            Timer *timer = m_clock.createTimer().release();
            timer->setParent(this);
            connect(timer, &Timer::fired, this, [this, timer, item] {
                // Only clears the mark if it is still this item's, so a later copy of another item
                // keeps its own mark.
                if (m_items.copied() == item)
                    m_items.setCopied(std::nullopt);
                timer->deleteLater();
            });
            timer->start(copiedDuration, false);
        });
}

int PocketActions::loadedTextEngines() const
{
    return m_shared->recognizer.loadedEngines();
}

void PocketActions::share(quint64 item)
{
    // Sharing is only shown for an item that still exists; dismissShare clears it.
    if (m_items.find(item))
        m_items.setSharing(item);
}

void PocketActions::dismissShare()
{
    m_items.setSharing(std::nullopt);
}

// Puts three forms on the clipboard: the URL list, the copied-files format for local files, and
// text, which is the local path for files and the full address for web links.
void PocketActions::copyItem(const QUrl &url)
{
    auto *data = new QMimeData;
    data->setUrls({url});
    if (url.isLocalFile()) {
        data->setData(copiedFilesType, "copy\n" + url.toEncoded());
        data->setText(url.toLocalFile());
    } else {
        data->setText(url.toString());
    }
    m_clipboard.setMimeData(data);
    dismissShare();
}

void PocketActions::openWith(const QUrl &url)
{
    m_files.openWith(url);
    dismissShare();
}

void PocketActions::reveal(const QUrl &url)
{
    // Local files are shown in their folder; web links are opened instead.
    if (url.isLocalFile())
        m_files.reveal(url);
    else
        m_workspace.open(url);
}

QVariantMap PocketActions::dragData(const QUrl &url)
{
    // The uri-list entry ends with CRLF as that format requires; plain text is the path for files,
    // the address otherwise.
    return {{QStringLiteral("text/uri-list"), QString::fromLatin1(url.toEncoded() + "\r\n")},
            {QStringLiteral("text/plain"), url.isLocalFile() ? url.toLocalFile() : url.toString()}};
}

QString PocketActions::icon(const QUrl &url) const
{
    // Empty string means no themed icon: web links, or files the desk has no icon name for.
    if (!url.isLocalFile())
        return QString();
    const QString name = m_files.fileIconName(url.toLocalFile());
    return name.isEmpty() ? QString() : QStringLiteral("image://pocketicon/") + name;
}

QString PocketActions::iconSymbol(const QUrl &url)
{
    // Symbol names for the fallback glyph: link for web addresses, photo for pictures, doc for
    // other files.
    if (!url.isLocalFile())
        return QStringLiteral("link");
    return PocketItem::isImage(url) ? QStringLiteral("photo") : QStringLiteral("doc");
}
