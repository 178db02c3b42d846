#pragma once

#include "itemprovider.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

class Clipboard;
class Clock;
class FileDesk;
class QMimeData;
class StagingFolder;
class TextRecognizer;
class Workspace;

// The file pocket: up to five files, links and pictures, with copies of
// pictures kept in a private staging folder so that conversions never touch
// the user's own files.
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
    static constexpr int capacity = 5;
    static constexpr std::chrono::milliseconds copiedDuration{1200};

    enum class ImageType { JPEG, PNG };
    Q_ENUM(ImageType)

    FilePocket(Clipboard &clipboard, FileDesk &files, Workspace &workspace, Clock &clock, uid_t owner,
               QString pasteHint = QString(), QObject *parent = nullptr);
    ~FilePocket() override;

    // The helper program that decodes pictures (tavlo-decode); found next to
    // the program unless set here, before the first picture arrives.
    void setDecoder(const QString &helper);

    QList<QUrl> items() const { return m_items; }
    int imageCount() const;
    QVariantMap compressionNotes() const { return m_compressionNotes; }
    QString copiedKey() const { return m_copiedKey; }
    QStringList busyKeys() const { return m_busyKeys; }
    QString sharingKey() const { return m_sharingKey; }
    QString statusText() const { return m_statusText; }
    QString pasteHint() const { return m_pasteHint; }
    QString stagingDirectory() const;
    // Places left, counting items still being copied in.
    int freePlaces() const { return capacity - int(m_items.size() + m_arrivals.size()); }

    static QString key(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }

    // Intake and removal.
    void add(const QList<QUrl> &urls);
    void accept(const QList<ItemProvider> &providers);
    Q_INVOKABLE void acceptMimeData(const QVariantMap &formats);
    Q_INVOKABLE void pasteFromClipboard();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void remove(const QUrl &url);
    Q_INVOKABLE bool isImage(const QUrl &url) const;
    bool isStaged(const QUrl &url) const;

    // Conversions.
    void convert(const QUrl &url, ImageType type, std::optional<double> quality);
    Q_INVOKABLE void compress(const QUrl &url) { convert(url, ImageType::JPEG, 0.78); }
    Q_INVOKABLE void convertToJPEG(const QUrl &url) { convert(url, ImageType::JPEG, 0.9); }
    Q_INVOKABLE void convertToPNG(const QUrl &url) { convert(url, ImageType::PNG, std::nullopt); }
    Q_INVOKABLE void compressAll();
    static qint64 fileSize(const QUrl &url);
    static QString savingsNote(qint64 oldSize, qint64 newSize, const QString &ext);
    static QString formattedSize(qint64 bytes);

    // Item actions.
    Q_INVOKABLE void recognizeText(const QUrl &url);
    Q_INVOKABLE void share(const QUrl &url);
    Q_INVOKABLE void dismissShare();
    Q_INVOKABLE void copyItem(const QUrl &url);
    Q_INVOKABLE void openWith(const QUrl &url);
    Q_INVOKABLE void reveal(const QUrl &url);
    Q_INVOKABLE QVariantMap dragData(const QUrl &url) const;
    Q_INVOKABLE QString icon(const QUrl &url) const;
    Q_INVOKABLE QString iconSymbol(const QUrl &url) const;
    Q_INVOKABLE QString displayName(const QUrl &url) const;
    // The MIME types a drop may carry items in.
    static QStringList dropTypes();

    // Loaded Tesseract engines, for the memory checks.
    int loadedTextEngines() const;
    // Where copies into the staging folder run: never behind decodes, which
    // may wait on a picture for a long time.
    QThreadPool &intakePool() { return m_intake; }

signals:
    void itemsChanged();
    void compressionNotesChanged();
    void copiedKeyChanged();
    void busyKeysChanged();
    void sharingKeyChanged();
    void statusTextChanged();

private:
    struct Shared;

    // An item on its way in: its place in the order is kept while its
    // picture is being copied.
    struct Arrival
    {
        quint64 id = 0;
        bool waiting = false;
        std::optional<QUrl> url;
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

    static Arrived copyIn(const Shared &shared, const QUrl &url, bool textName, const std::atomic<bool> &cancelled);
    void cancelArrivals(const std::function<bool(const Arrival &)> &which);
    void arrive(quint64 id, const Arrived &arrived);
    void flushArrivals();
    void startConversion(const QUrl &url, ImageType type, std::optional<double> quality);
    static std::optional<QUrl> stageImage(const Shared &shared, const QByteArray &bytes);
    static std::optional<QUrl> url(const QVariant &item);
    static std::optional<QUrl> load(const Shared &shared, const ItemProvider &provider);
    void deleteIfStaged(const QUrl &url);
    bool acceptable(const QUrl &url) const;
    void setBusy(const QString &key, bool busy);
    void setStatus(const QString &text);
    void resetStatus();
    void setCopiedKey(const QString &key);
    void conversionEnded(const QString &itemKey, const QString &reason);

    Clipboard &m_clipboard;
    FileDesk &m_files;
    Workspace &m_workspace;
    Clock &m_clock;
    // Background jobs hold this, not the pocket: they may outlive it.
    std::shared_ptr<Shared> m_shared;

    QList<QUrl> m_items;
    QList<Arrival> m_arrivals;
    quint64 m_nextArrival = 0;
    QVariantMap m_compressionNotes;
    QString m_copiedKey;
    QStringList m_busyKeys;
    QString m_sharingKey;
    QString m_statusText;
    QString m_pasteHint;
    int m_recognitions = 0;
    // Compress All reports once, when its last picture is done.
    struct Batch
    {
        QStringList keys; // still running
        int total = 0;
        QStringList failures;
    };
    std::optional<Batch> m_batch;
    // Last: it is the first to go, and it waits for its copies, which stop
    // at once when the pocket goes.
    QThreadPool m_intake;
};
