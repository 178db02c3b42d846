#pragma once

#include "ownpicture.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <optional>

// One thing in the pocket: a file, a link or a picture. Its id is its own
// for as long as it is in the pocket, whatever its file becomes (a
// conversion gives a picture another file).
struct PocketItem
{
    quint64 id = 0;
    QUrl url;
    // Set while the file is one Tavlo wrote itself.
    std::optional<OwnPicture> own;
    // What its last conversion made of it, for the user.
    std::optional<QString> note;
    // A conversion or a text recognition runs on it.
    bool busy = false;

    // How the pocket tells addresses apart.
    static QString key(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }
    static bool isImage(const QUrl &url);
    // The name a row shows, on one line.
    static QString displayName(const QUrl &url);
};

// The items of the pocket in their order, with the state the Pocket tab
// shows of each: what runs on it, the note of its conversion, which one's
// text was just copied and which one is being shared. Lives on the GUI
// thread.
class PocketItems : public QObject
{
    Q_OBJECT

public:
    static constexpr int capacity = 5;

    using QObject::QObject;

    const QList<PocketItem> &list() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    const PocketItem *find(quint64 id) const;
    // The item at this address, if any.
    const PocketItem *find(const QUrl &url) const;

    quint64 append(const QUrl &url, const std::optional<OwnPicture> &own = std::nullopt);
    // The item as it was, if there was one.
    std::optional<PocketItem> remove(quint64 id);
    QList<PocketItem> clear();
    // The item's file is now url (a conversion's result).
    void replaceFile(quint64 id, const QUrl &url, const std::optional<OwnPicture> &own, const QString &note);
    void setBusy(quint64 id, bool busy);

    std::optional<quint64> copied() const { return m_copied; }
    void setCopied(std::optional<quint64> id);
    std::optional<quint64> sharing() const { return m_sharing; }
    void setSharing(std::optional<quint64> id);

signals:
    void itemsChanged();
    void notesChanged();
    void busyChanged();
    void copiedChanged();
    void sharingChanged();

private:
    PocketItem *at(quint64 id);
    // What went with the items that left.
    void forget(const QList<PocketItem> &gone);

    QList<PocketItem> m_items;
    quint64 m_nextId = 1;
    std::optional<quint64> m_copied;
    std::optional<quint64> m_sharing;
};
