#include "pocketpaths.h"

#include "common/clitext.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace PocketPaths {

namespace {
Checked refused(const QString &text, const QString &path)
{
    return {{}, text.arg(CliText::excerpt(path))};
}
} // namespace

Checked checkText(const QStringList &paths, int capacity)
{
    if (paths.isEmpty())
        return {{}, QStringLiteral("no file given")};
    if (paths.size() > capacity)
        return {{}, QStringLiteral("the pocket holds %1 files; %2 were given").arg(capacity).arg(paths.size())};
    for (const QString &path : paths) {
        if (path.isEmpty())
            return {{}, QStringLiteral("an empty path")};
        // Every character takes a byte at least: a path this long is too
        // long before it is looked at any further.
        if (path.size() >= PATH_MAX || QFile::encodeName(path).size() >= PATH_MAX)
            return refused(QStringLiteral("a path of %1 bytes or more: %2").arg(PATH_MAX), path);
        // The system would read a shorter path than the one given.
        if (path.contains(QChar(0)))
            return refused(QStringLiteral("a path with a NUL character: %1"), path);
        // Relative to what? Only the caller knows its folder. (Not
        // QDir::isAbsolutePath, which takes ":name", a Qt resource, for one.)
        if (!path.startsWith(u'/'))
            return refused(QStringLiteral("not an absolute path: %1"), path);
    }
    return {paths, {}};
}

Checked checkFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return refused(QStringLiteral("no such file: %1"), path);
            return {{}, CliText::excerpt(path) + QStringLiteral(": ") + qt_error_string(error)};
        }
        if (S_ISDIR(info.st_mode))
            return refused(QStringLiteral("a folder, not a file: %1"), path);
        if (!S_ISREG(info.st_mode))
            return refused(QStringLiteral("not a regular file: %1"), path);
    }
    return {paths, {}};
}

} // namespace PocketPaths
