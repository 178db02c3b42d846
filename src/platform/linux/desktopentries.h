#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The installed applications' desktop entries, for naming a window's
// program and for offering the programs that open a file: its id is the
// entry's file name without ".desktop", its name the entry's Name in the
// user's language as one line of plain text, freed of the controls that
// would show it in another order than it is written.
class DesktopEntries
{
public:
    struct Entry
    {
        QString id;
        QString name;
        QString startupWMClass;
        QStringList mimeTypes; // the types it says it opens
        QString path;          // the entry file, empty for a parsed text
    };

    // Folders searched in order; an id found earlier hides later ones.
    explicit DesktopEntries(QStringList folders, QString locale = QString());

    // Matches a window's WM_CLASS: the entry's StartupWMClass first, then the
    // class or instance against the entry's id. Rescans when a folder changed.
    std::optional<Entry> match(const QString &instance, const QString &wmClass);

    // Every shown application, in folder order. Rescans when a folder changed.
    QList<Entry> entries();

    // Parses one entry as GLib reads it; nothing for anything that is not a
    // shown application or has no name to show.
    static std::optional<Entry> parse(const QByteArray &text, const QString &id, const QString &locale);

private:
    void scanIfChanged();

    QStringList m_folders;
    QString m_locale;
    QList<QDateTime> m_stamps;
    QList<Entry> m_entries;
};
