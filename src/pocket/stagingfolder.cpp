/*
 * Names one folder per user under the temporary root. prepare() creates it and refuses it unless
 * it is a real directory owned by that user with mode 0700. New files get random names inside it.
 * A path counts as staged when its canonical parent is the folder, and removal deletes by name
 * inside the folder only after both that check and prepare() pass.
 */
#include "stagingfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

StagingFolder::StagingFolder(const QString &temporaryRoot, uid_t owner)
    : m_path(QDir(temporaryRoot).filePath(QStringLiteral("TavloPocket-%1").arg(owner))), m_owner(owner)
{
}

std::optional<QString> StagingFolder::prepare() const
{
    const QByteArray native = QFile::encodeName(m_path);
    // An existing name is let through to the checks below, which decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("Can't create the pocket folder %1.").arg(m_path);
    struct stat st {};
    // lstat, not stat, so a symlink at this name is seen as the link itself and refused, not as
    // its target.
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("Can't read the pocket folder %1.").arg(m_path);
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return QStringLiteral("The pocket folder %1 is not a folder; nothing is staged.").arg(m_path);
    if (st.st_uid != m_owner)
        return QStringLiteral("The pocket folder %1 belongs to another user; nothing is staged.").arg(m_path);
    // The mask keeps the setuid, setgid and sticky bits, so 0755 and 01700 are both refused.
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("The pocket folder %1 is open to other users; nothing is staged.").arg(m_path);
    return std::nullopt;
}

QString StagingFolder::newFilePath(const QString &extension) const
{
    // The random UUID, upper-cased and without braces, makes the name; no check is made for an
    // existing file.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(m_path).filePath(QStringLiteral("Pocket-") + uuid + u'.' + extension);
}

bool StagingFolder::isStaged(const QString &filePath) const
{
    const QFileInfo file(filePath);
    const QString name = file.fileName();
    // "." and ".." would name the folder or its parent rather than a file in it.
    if (filePath.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Only the parent is resolved. Its canonical path is empty when it doesn't exist, and the
    // empty-folder check stops a missing staging folder from matching.
    const QString parent = QFileInfo(file.path()).canonicalFilePath();
    const QString folder = QFileInfo(m_path).canonicalFilePath();
    return !folder.isEmpty() && parent == folder;
}

bool StagingFolder::removeIfStaged(const QString &filePath) const
{
    if (!isStaged(filePath) || !usable())
        return false;
    // The name is unlinked inside our own folder, never through the path
    // given, whose folders might be swapped for a link meanwhile; and unlink
    // takes a symlink in the folder away, never what it points to.
    const QString inside = QDir(m_path).filePath(QFileInfo(filePath).fileName());
    return ::unlink(QFile::encodeName(inside).constData()) == 0;
}
