#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <memory>

class Clipboard;
class Clock;
class FileDesk;
class PocketItems;
class PocketStatus;
class Workspace;
struct PocketShared;

// What the user does with one item: copy its text out, share it, copy it,
// open it, show it in its folder, drag it; and how its row looks.
class PocketActions : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds copiedDuration{1200};

    PocketActions(std::shared_ptr<PocketShared> shared, PocketItems &items, PocketStatus &status,
                  Clipboard &clipboard, FileDesk &files, Workspace &workspace, Clock &clock, QObject *parent = nullptr);

    // The picture's text to the clipboard; the item shows "copied" a moment.
    void recognizeText(quint64 item);
    void share(quint64 item);
    void dismissShare();
    void copyItem(const QUrl &url);
    void openWith(const QUrl &url);
    void reveal(const QUrl &url);
    static QVariantMap dragData(const QUrl &url);
    QString icon(const QUrl &url) const;
    static QString iconSymbol(const QUrl &url);

    // Loaded Tesseract engines, for the memory checks.
    int loadedTextEngines() const;

private:
    std::shared_ptr<PocketShared> m_shared;
    PocketItems &m_items;
    PocketStatus &m_status;
    Clipboard &m_clipboard;
    FileDesk &m_files;
    Workspace &m_workspace;
    Clock &m_clock;
    int m_recognitions = 0;
};
