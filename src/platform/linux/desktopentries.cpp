#include "desktopentries.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <glib.h>

namespace {

constexpr qint64 maxEntrySize = 64 * 1024;

// Bidirectional controls reorder what follows them: an override shows
// "txt.exe" as "exe.txt", an embedding or an isolate moves a whole run, a
// mark moves punctuation. Other invisible format characters stay: the
// zero-width joiner builds emoji sequences and the non-joiner shapes
// Persian and Indic words, and neither reorders anything.
bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

// A name as one line of text that reads as it is stored; nothing when a
// control character is left in it.
QString shownName(QString name)
{
    name.removeIf(isBidiControl);
    // Line breaks (an escaped \n, U+2028, CR) and tabs become single spaces.
    name = name.simplified();
    for (QChar c : std::as_const(name)) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    return name;
}

QString takeString(gchar *value)
{
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

} // namespace

DesktopEntries::DesktopEntries(QStringList folders, QString locale)
    : m_folders(std::move(folders)), m_locale(locale.isEmpty() ? QLocale().name() : std::move(locale))
{
}

std::optional<DesktopEntries::Entry> DesktopEntries::parse(const QByteArray &text, const QString &id, const QString &locale)
{
    // GLib's reader, so that the entry means here what it means to the
    // launcher: the last of a key given twice wins, escapes are undone and a
    // file with a line that is no key is no entry. Every translation is kept
    // for the locale asked, which need not be the process's.
    GKeyFile *keys = g_key_file_new();
    const auto unref = qScopeGuard([keys] { g_key_file_unref(keys); });
    if (!g_key_file_load_from_data(keys, text.constData(), gsize(text.size()), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
        return std::nullopt;
    const char *group = G_KEY_FILE_DESKTOP_GROUP;
    const auto string = [keys, group](const char *key) {
        return takeString(g_key_file_get_string(keys, group, key, nullptr));
    };
    if (string(G_KEY_FILE_DESKTOP_KEY_TYPE) != QLatin1String(G_KEY_FILE_DESKTOP_TYPE_APPLICATION)
        || g_key_file_get_boolean(keys, group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr))
        return std::nullopt;

    // Name[de_AT], then Name[de], then Name.
    const QString name = shownName(takeString(
        g_key_file_get_locale_string(keys, group, G_KEY_FILE_DESKTOP_KEY_NAME, locale.toUtf8().constData(), nullptr)));
    if (name.isEmpty())
        return std::nullopt;
    QStringList types;
    gchar **list = g_key_file_get_string_list(keys, group, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE, nullptr, nullptr);
    for (gchar **type = list; type && *type; ++type) {
        const QString trimmed = QString::fromUtf8(*type).trimmed();
        if (!trimmed.isEmpty())
            types.append(trimmed);
    }
    g_strfreev(list);
    return Entry{id, name, string("StartupWMClass").trimmed(), types, QString()};
}

void DesktopEntries::scanIfChanged()
{
    QList<QDateTime> stamps;
    for (const QString &folder : std::as_const(m_folders))
        stamps.append(QFileInfo(folder).lastModified());
    if (stamps == m_stamps && !m_entries.isEmpty())
        return;
    m_stamps = stamps;
    m_entries.clear();

    QSet<QString> seen;
    for (const QString &folder : std::as_const(m_folders)) {
        const QDir base(folder);
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Entries in subfolders take the folder into their id: kde/foo.desktop is kde-foo.
            QString id = base.relativeFilePath(path);
            id.chop(int(sizeof(".desktop")) - 1);
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            // A link to a FIFO or a device is listed as a file too.
            const std::optional<QByteArray> bytes = RegularFile::read(path, maxEntrySize);
            if (!bytes)
                continue;
            if (auto entry = parse(*bytes, id, m_locale)) {
                entry->path = path;
                m_entries.append(*entry);
            }
        }
    }
}

QList<DesktopEntries::Entry> DesktopEntries::entries()
{
    scanIfChanged();
    return m_entries;
}

std::optional<DesktopEntries::Entry> DesktopEntries::match(const QString &instance, const QString &wmClass)
{
    scanIfChanged();
    for (const Entry &e : std::as_const(m_entries)) {
        if (!e.startupWMClass.isEmpty()
            && (e.startupWMClass.compare(wmClass, Qt::CaseInsensitive) == 0
                || e.startupWMClass.compare(instance, Qt::CaseInsensitive) == 0))
            return e;
    }
    for (const QString &name : {wmClass, instance}) {
        if (name.isEmpty())
            continue;
        for (const Entry &e : std::as_const(m_entries)) {
            // "org.gnome.Nautilus" and "nautilus" both name org.gnome.Nautilus.desktop.
            if (e.id.compare(name, Qt::CaseInsensitive) == 0
                || e.id.section(u'.', -1).compare(name, Qt::CaseInsensitive) == 0)
                return e;
        }
    }
    return std::nullopt;
}
