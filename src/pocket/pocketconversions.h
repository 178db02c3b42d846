#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

class PocketItems;
class PocketStatus;
struct PocketShared;

// Converts the pocket's pictures to JPEG or PNG: each into a new file in the
// staging folder, which then replaces the item's file (a user's own file is
// never touched). Compress All reports once, when its last picture is done.
class PocketConversions : public QObject
{
    Q_OBJECT

public:
    PocketConversions(std::shared_ptr<PocketShared> shared, PocketItems &items, PocketStatus &status,
                      QObject *parent = nullptr);
    // Conversions still running give up.
    ~PocketConversions() override;

    // Quality 0...1 counts for JPEG only.
    void convert(quint64 item, bool jpeg, std::optional<double> quality);
    void compressAll();
    // The item went: its conversion gives up, and what it wrote is deleted.
    void cancel(quint64 item);
    // Every conversion gives up (at quit).
    void stopAll();

    static constexpr double compressQuality = 0.78;

    static qint64 fileSize(const QUrl &url);
    static QString savingsNote(qint64 oldSize, qint64 newSize, const QString &ext);
    static QString formattedSize(qint64 bytes);

private:
    struct Batch
    {
        QList<quint64> items; // still running
        int total = 0;
        QStringList failures;
    };

    void start(quint64 item, bool jpeg, std::optional<double> quality);
    // Called as each conversion ends (reason empty when it worked).
    void ended(quint64 item, const QString &name, const QString &reason);

    std::shared_ptr<PocketShared> m_shared;
    PocketItems &m_items;
    PocketStatus &m_status;
    std::optional<Batch> m_batch;
    // Of each conversion running: set to stop it.
    QHash<quint64, std::shared_ptr<std::atomic<bool>>> m_running;
};
