#pragma once

#include "settings.h"

#include <QJsonObject>
#include <QObject>
#include <QThreadPool>
#include <memory>

class Clock;
class Timer;

// The settings file: read once when made, written again a moment after
// each change (a burst of changes makes one write), atomically and off the
// GUI thread. A file that can't be read is never written over: it is
// renamed aside (settings.json.bad-<time>) and Tavlo starts from the
// defaults, with a note for the user.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    // path: the file; its folder is made when it is first written.
    SettingsStore(QString path, Clock &clock, QObject *parent = nullptr);
    // Writes what is still waiting.
    ~SettingsStore() override;

    // As read at start, then as last saved.
    const Settings &settings() const { return m_settings; }
    // For the user, empty when all is well: the file was set aside, or can't
    // be written.
    QString note() const { return m_note; }
    QString path() const { return m_path; }

    // Saved a moment later, together with whatever else changes meanwhile.
    void save(const Settings &settings);
    // Writes what waits now and returns once it is written.
    void flush();

signals:
    void noteChanged();

private:
    struct Writer;

    void load();
    void setAside(const QString &why);
    void writeNow();
    void setNote(const QString &note);

    const QString m_path;
    Clock &m_clock;
    Settings m_settings;
    // The file as read, for the keys this version does not know.
    QJsonObject m_document;
    QByteArray m_written; // the bytes last handed to the writer
    bool m_changed = false; // saved since the last write
    bool m_writable = true;
    // The last write failed: its note goes with the next that succeeds.
    bool m_writeFailed = false;
    QString m_loadNote;
    QString m_note;
    std::unique_ptr<Timer> m_delay;
    std::shared_ptr<Writer> m_writer;
    // Declared last: it goes first, waiting for a write under way.
    QThreadPool m_pool;
};
