#include "desktopentries.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr qint64 maxEntrySize = 64 * 1024;

bool isTrue(const QString &value)
{
    return value == QLatin1String("true");
}

} // namespace

DesktopEntries::DesktopEntries(QStringList folders, QString locale)
    : m_folders(std::move(folders)), m_locale(locale.isEmpty() ? QLocale().name() : std::move(locale))
{
}

std::optional<DesktopEntries::Entry> DesktopEntries::parse(const QByteArray &text, const QString &id, const QString &locale)
{
    QHash<QString, QString> keys;
    bool inMain = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (!keys.contains(key))
            keys.insert(key, value);
    }
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") || isTrue(keys.value(QStringLiteral("Hidden"))))
        return std::nullopt;

    // Name[de_AT], then Name[de], then Name.
    QString name;
    const QString language = locale.section(u'_', 0, 0);
    for (const QString &key : {QStringLiteral("Name[%1]").arg(locale), QStringLiteral("Name[%1]").arg(language),
                               QStringLiteral("Name")}) {
        name = keys.value(key);
        if (!name.isEmpty())
            break;
    }
    // Control characters make no name.
    name.remove(QChar(u'\r'));
    for (QChar c : std::as_const(name)) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    if (name.isEmpty())
        return std::nullopt;
    QStringList types;
    for (const QString &type : keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts)) {
        if (!type.trimmed().isEmpty())
            types.append(type.trimmed());
    }
    return Entry{id, name, keys.value(QStringLiteral("StartupWMClass")), types, QString()};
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
