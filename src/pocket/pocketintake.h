#pragma once

#include "itemprovider.h"
#include "ownpicture.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Clipboard;
class PocketItems;
class PocketStatus;
struct PocketShared;

// How things get into the pocket: addresses, drops and pastes. Pictures are
// staged, a user's picture copied and pasted picture bytes written into the
// staging folder, off the GUI thread; each item keeps its place in the order
// while that runs.
class PocketIntake : public QObject
{
    Q_OBJECT

public:
    PocketIntake(std::shared_ptr<PocketShared> shared, PocketItems &items, PocketStatus &status,
                 Clipboard &clipboard, QObject *parent = nullptr);
    // Copies on their way stop at once, and are waited for.
    ~PocketIntake() override;

    void add(const QList<QUrl> &urls);
    void accept(const QList<ItemProvider> &providers);
    void acceptMimeData(const QVariantMap &formats);
    void pasteFromClipboard();

    // Items still being copied in, which have their places already.
    int arriving() const { return int(m_arrivals.size()); }
    // Copies on their way stop and are dropped (deleted should one have
    // been finished): every one, or those of one file.
    void cancelAll();
    void cancel(const QUrl &source);

    // Where copies into the staging folder run: never behind decodes, which
    // may wait on a picture for a long time.
    QThreadPool &pool() { return m_pool; }

private:
    // An address on its way in.
    struct Staged
    {
        QUrl url;
        // The file is one Tavlo encoded itself.
        std::optional<OwnPicture> own;
        // A new file in the staging folder, deleted unless an item takes it.
        bool made = false;
    };
    // An item on its way in: its place in the order is kept while its
    // picture is being copied.
    struct Arrival
    {
        quint64 id = 0;
        bool waiting = false;
        std::optional<Staged> item;
        // Of a copy still running: what is copied, and how to stop it.
        QUrl source;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    // What a copy brought: the item (none when nothing usable came) and a
    // message for the user.
    struct Arrived
    {
        std::optional<QUrl> url;
        bool copy = false; // a new file in the staging folder
        QString message;
    };

    void add(const QList<Staged> &staged);
    static Arrived copyIn(const PocketShared &shared, const QUrl &url, bool textName, const std::atomic<bool> &cancelled);
    void cancelArrivals(const std::function<bool(const Arrival &)> &which);
    void drop(const Staged &staged);
    void arrive(quint64 id, const Arrived &arrived);
    void flushArrivals();
    static std::optional<Staged> stageImage(const PocketShared &shared, const QByteArray &bytes);
    static std::optional<QUrl> url(const QVariant &item);
    static std::optional<Staged> load(const PocketShared &shared, const ItemProvider &provider);
    bool acceptable(const QUrl &url) const;
    bool isStaged(const QUrl &url) const;

    std::shared_ptr<PocketShared> m_shared;
    PocketItems &m_items;
    PocketStatus &m_status;
    Clipboard &m_clipboard;
    QList<Arrival> m_arrivals;
    quint64 m_nextArrival = 0;
    // Last: it is the first to go, and it waits for its copies, which stop
    // at once when the pocket goes.
    QThreadPool m_pool;
};
