#pragma once

#include "itemprovider.h"
#include "pocketactions.h"
#include "pocketconversions.h"
#include "pocketintake.h"
#include "pocketitems.h"
#include "pocketstatus.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

class Clipboard;
class Clock;
class FileDesk;
class Workspace;
struct PocketShared;

// The file pocket: up to five files, links and pictures, with copies of
// pictures kept in a private staging folder so that conversions never touch
// the user's own files. What the Pocket tab and the bus see: the work is
// done by its intake, conversions and item actions, on items that keep
// their ids while their files change. The views name an item by its
// address, as they show it.
class FilePocket : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(QList<QUrl> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(int imageCount READ imageCount NOTIFY itemsChanged)
    Q_PROPERTY(QVariantMap compressionNotes READ compressionNotes NOTIFY compressionNotesChanged)
    Q_PROPERTY(QString copiedKey READ copiedKey NOTIFY copiedKeyChanged)
    Q_PROPERTY(QStringList busyKeys READ busyKeys NOTIFY busyKeysChanged)
    Q_PROPERTY(QString sharingKey READ sharingKey NOTIFY sharingKeyChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString pasteHint READ pasteHint CONSTANT)
    Q_PROPERTY(QStringList dropTypes READ dropTypes CONSTANT)

public:
    static constexpr int capacity = PocketItems::capacity;
    static constexpr std::chrono::milliseconds copiedDuration = PocketActions::copiedDuration;

    enum class ImageType { JPEG, PNG };
    Q_ENUM(ImageType)

    FilePocket(Clipboard &clipboard, FileDesk &files, Workspace &workspace, Clock &clock, uid_t owner,
               QString pasteHint = QString(), QObject *parent = nullptr);
    ~FilePocket() override;

    // The helper program that decodes pictures (tavlo-decode); found next to
    // the program unless set here, before the first picture arrives.
    void setDecoder(const QString &helper);

    QList<QUrl> items() const;
    // The items with their ids and state.
    const QList<PocketItem> &entries() const { return m_items.list(); }
    int imageCount() const;
    QVariantMap compressionNotes() const;
    QString copiedKey() const;
    QStringList busyKeys() const;
    QString sharingKey() const;
    QString statusText() const { return m_status.text(); }
    QString pasteHint() const { return m_pasteHint; }
    QString stagingDirectory() const;
    // Places left, counting items still being copied in.
    int freePlaces() const { return capacity - int(m_items.size() + m_intake.arriving()); }

    static QString key(const QUrl &url) { return PocketItem::key(url); }

    // Intake and removal.
    void add(const QList<QUrl> &urls) { m_intake.add(urls); }
    void accept(const QList<ItemProvider> &providers) { m_intake.accept(providers); }
    Q_INVOKABLE void acceptMimeData(const QVariantMap &formats) { m_intake.acceptMimeData(formats); }
    Q_INVOKABLE void pasteFromClipboard() { m_intake.pasteFromClipboard(); }
    Q_INVOKABLE void clear();
    Q_INVOKABLE void remove(const QUrl &url);
    Q_INVOKABLE bool isImage(const QUrl &url) const { return PocketItem::isImage(url); }
    bool isStaged(const QUrl &url) const;

    // Conversions.
    void convert(const QUrl &url, ImageType type, std::optional<double> quality);
    Q_INVOKABLE void compress(const QUrl &url) { convert(url, ImageType::JPEG, PocketConversions::compressQuality); }
    Q_INVOKABLE void convertToJPEG(const QUrl &url) { convert(url, ImageType::JPEG, 0.9); }
    Q_INVOKABLE void convertToPNG(const QUrl &url) { convert(url, ImageType::PNG, std::nullopt); }
    Q_INVOKABLE void compressAll() { m_conversions.compressAll(); }
    static qint64 fileSize(const QUrl &url) { return PocketConversions::fileSize(url); }
    static QString savingsNote(qint64 oldSize, qint64 newSize, const QString &ext)
    {
        return PocketConversions::savingsNote(oldSize, newSize, ext);
    }
    static QString formattedSize(qint64 bytes) { return PocketConversions::formattedSize(bytes); }

    // Item actions.
    Q_INVOKABLE void recognizeText(const QUrl &url);
    Q_INVOKABLE void share(const QUrl &url);
    Q_INVOKABLE void dismissShare() { m_actions.dismissShare(); }
    Q_INVOKABLE void copyItem(const QUrl &url) { m_actions.copyItem(url); }
    Q_INVOKABLE void openWith(const QUrl &url) { m_actions.openWith(url); }
    Q_INVOKABLE void reveal(const QUrl &url) { m_actions.reveal(url); }
    Q_INVOKABLE QVariantMap dragData(const QUrl &url) const { return PocketActions::dragData(url); }
    Q_INVOKABLE QString icon(const QUrl &url) const { return m_actions.icon(url); }
    Q_INVOKABLE QString iconSymbol(const QUrl &url) const { return PocketActions::iconSymbol(url); }
    Q_INVOKABLE QString displayName(const QUrl &url) const { return PocketItem::displayName(url); }
    // The MIME types a drop may carry items in.
    static QStringList dropTypes();

    // Loaded Tesseract engines, for the memory checks.
    int loadedTextEngines() const { return m_actions.loadedTextEngines(); }
    // Where copies into the staging folder run: never behind decodes, which
    // may wait on a picture for a long time.
    QThreadPool &intakePool() { return m_intake.pool(); }

signals:
    void itemsChanged();
    void compressionNotesChanged();
    void copiedKeyChanged();
    void busyKeysChanged();
    void sharingKeyChanged();
    void statusTextChanged();

private:
    // The key of the item with this id, or nothing.
    QString keyOf(std::optional<quint64> id) const;

    // Background jobs hold this, not the pocket: they may outlive it.
    std::shared_ptr<PocketShared> m_shared;
    PocketItems m_items;
    PocketStatus m_status;
    QString m_pasteHint;
    PocketConversions m_conversions;
    PocketActions m_actions;
    // Last: it is the first to go, and it waits for its copies, which stop
    // at once when the pocket goes.
    PocketIntake m_intake;
};
