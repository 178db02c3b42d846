/*
 * Manages opening at login through a desktop entry in configHome/autostart. status reads the entry
 * back and compares the program in its Exec value with the running binary. registerApp first
 * refuses temporary or build copies and paths the Exec syntax can't carry, then writes the entry
 * whole through QSaveFile. unregisterApp deletes the entry only when the marker key or Exec shows
 * that it is ours. quoteExec and execProgram are inverse encodings, so the entry registerApp
 * writes reads back to m_binary.
 */
#include "xdgautostart.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString entryName = QStringLiteral("tavlo.desktop");
// A key written as true into our entry. isOurs accepts it even when Exec names another path, so
// such an entry can still be removed.
const QString ourMarker = QStringLiteral("X-Tavlo-Autostart");

// The size cap handed to RegularFile::read for the entry.
constexpr qint64 maxEntrySize = 64 * 1024;

// Reads the keys of the [Desktop Entry] group; anything else is skipped.
QHash<QString, QString> readEntry(const QString &path, bool *ok)
{
    QHash<QString, QString> keys;
    const std::optional<QByteArray> bytes = RegularFile::read(path, maxEntrySize);
    *ok = bytes.has_value();
    if (!*ok)
        return keys;
    // Only lines after an exact "[Desktop Entry]" header count, until any other header appears.
    bool inGroup = false;
    const QList<QByteArray> lines = bytes->split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The key ends at the first '=', so "Exec=a=b" gives the value "a=b". A line that starts
        // with '=' is dropped, and a repeated key keeps its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (inGroup && eq > 0)
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

bool isTrue(const QString &value)
{
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool isFalse(const QString &value)
{
    return value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool isInside(const QString &path, const QString &folder)
{
    const QString f = QDir::cleanPath(folder);
    // A '/' is added so that "/tmp" does not match "/tmpfile". Both sides are cleaned paths, since
    // the constructor cleans m_binary.
    return !f.isEmpty() && (path == f || path.startsWith(f.endsWith(u'/') ? f : f + u'/'));
}

} // namespace

XdgAutostart::XdgAutostart(QString configHome, QString binary, QStringList tempFolders)
    : m_configHome(std::move(configHome)), m_binary(QDir::cleanPath(binary)), m_tempFolders(std::move(tempFolders))
{
}

QString XdgAutostart::entryPath() const
{
    return m_configHome + QStringLiteral("/autostart/") + entryName;
}

bool XdgAutostart::runsFromTemporaryPlace() const
{
    // A missing or relative path can't be written into Exec as a working program.
    if (m_binary.isEmpty() || !QDir::isAbsolutePath(m_binary))
        return true;
    for (const QString &folder : m_tempFolders) {
        if (isInside(m_binary, folder))
            return true;
    }
    // A CMake build tree: some folder above the binary holds CMakeCache.txt.
    QDir dir = QFileInfo(m_binary).dir();
    // The binary's own folder is checked first. cdUp fails at the root, which ends the loop after
    // the root too has been checked.
    do {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return true;
    } while (dir.cdUp());
    return false;
}

bool XdgAutostart::isOurs(const QHash<QString, QString> &entry) const
{
    return isTrue(entry.value(ourMarker)) || execProgram(entry.value(QStringLiteral("Exec"))) == m_binary;
}

int XdgAutostart::status()
{
    if (runsFromTemporaryPlace())
        return NotFound;
    bool readable = false;
    const auto entry = readEntry(entryPath(), &readable);
    // Unlike unregisterApp, the marker is not enough here: the entry counts only if its Exec names
    // this binary and it is not Hidden.
    if (!readable || execProgram(entry.value(QStringLiteral("Exec"))) != m_binary
        || isTrue(entry.value(QStringLiteral("Hidden"))))
        return NotRegistered;
    // The desktop's own startup settings turned the entry off.
    if (isFalse(entry.value(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return RequiresApproval;
    return Enabled;
}

std::optional<QString> XdgAutostart::registerApp()
{
    if (runsFromTemporaryPlace())
        return QStringLiteral("Tavlo runs from a temporary or build folder (%1).").arg(m_binary);
    // A newline or another control character would end or corrupt the entry's single Exec line.
    for (QChar c : m_binary) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The program's path holds a control character.");
    }
    // Written as %% the path is valid, but GLib's launcher (GNOME's session)
    // looks for the program without undoing it and would skip the entry.
    if (m_binary.contains(u'%'))
        return QStringLiteral("The program's path holds a %, which the desktop can't start from autostart.");
    const QString folder = m_configHome + QStringLiteral("/autostart");
    if (!QDir().mkpath(folder))
        return QStringLiteral("Can't create the folder %1.").arg(folder);

    // QSaveFile writes through a symbolic link to its target: a link to
    // /dev/zero or to somebody's file is replaced by our entry instead.
    const QFileInfo existing(entryPath());
    if (existing.isSymLink() && !QFile::remove(entryPath()))
        return QStringLiteral("Can't replace the link %1.").arg(entryPath());

    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Can't write %1: %2").arg(entryPath(), file.errorString());
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tavlo\n"
                                        "Comment=Desk tools in the tray\n"
                                        "Exec=%1\n"
                                        "Icon=tavlo\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n"
                                        "%2=true\n")
                             .arg(quoteExec(m_binary), ourMarker);
    file.write(text.toUtf8());
    // Until commit, the existing entry stays as it was. A failed write leaves no partial file.
    if (!file.commit())
        return QStringLiteral("Can't write %1: %2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostart::unregisterApp()
{
    // A missing entry reads as unreadable, so there is nothing to remove and the call succeeds.
    bool readable = false;
    const auto entry = readEntry(entryPath(), &readable);
    // An entry written by someone else for some other program is left alone.
    if (!readable || !isOurs(entry))
        return std::nullopt;
    QFile file(entryPath());
    if (!file.remove())
        return QStringLiteral("Can't remove %1: %2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

QString XdgAutostart::quoteExec(const QString &program)
{
    // Inside double quotes, ", `, $ and \ take a backslash; the value is then
    // escaped once more as a desktop-entry string, and % doubled.
    QString quoted = QStringLiteral("\"");
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // The backslashes from the shell-style escaping are doubled for the string level. For example,
    // /x$y becomes "/x\$y" and then "/x\\$y"; execProgram undoes these two steps in reverse order.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

QString XdgAutostart::execProgram(const QString &execValue)
{
    // Undo the string-level escapes first.
    QString value;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        QChar c = execValue[i];
        if (c == u'\\' && i + 1 < execValue.size()) {
            const QChar n = execValue[++i];
            c = n == u's' ? u' ' : n == u'n' ? u'\n' : n == u't' ? u'\t' : n == u'r' ? u'\r' : n;
        }
        value += c;
    }
    // Each %% becomes % only after the backslash escapes are undone, which mirrors quoteExec doing
    // these steps the other way round.
    value.replace(QStringLiteral("%%"), QStringLiteral("%"));
    value = value.trimmed();

    QString word;
    if (value.startsWith(u'"')) {
        for (qsizetype i = 1; i < value.size(); ++i) {
            const QChar c = value[i];
            if (c == u'"')
                return word;
            if (c == u'\\' && i + 1 < value.size())
                word += value[++i];
            else
                word += c;
        }
        // An empty result never equals m_binary, which status and registerApp both require to be
        // an absolute path.
        return {}; // unterminated quote
    }
    // An unquoted value is split only at the first space, so a tab stays part of the word.
    const qsizetype space = value.indexOf(u' ');
    return space < 0 ? value : value.left(space);
}
