#include "regularfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

int open(const QString &path, Options options)
{
    return openNative(QFile::encodeName(path), options);
}

int openNative(const QByteArray &path, Options options)
{
    // A name holds no NUL: the system would read a shorter path than given.
    if (path.contains('\0')) {
        errno = EINVAL;
        return -1;
    }
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!options.followLinks)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        return -1;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (options.ownOnly && info.st_uid != ::geteuid())
        error = EPERM;
    // A regular file never blocks; clearing the flag keeps later reads plain.
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::optional<QByteArray> read(int fd, qint64 maxSize)
{
    QByteArray bytes;
    char chunk[16384];
    // One byte past the limit tells a file that is too large.
    while (bytes.size() <= maxSize) {
        const qint64 want = std::min<qint64>(qint64(sizeof chunk), maxSize + 1 - bytes.size());
        const ssize_t got = ::read(fd, chunk, size_t(want));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(chunk, qsizetype(got));
    }
    return std::nullopt;
}

std::optional<QByteArray> read(const QString &path, qint64 maxSize, Options options)
{
    const int fd = open(path, options);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes = read(fd, maxSize);
    ::close(fd);
    return bytes;
}

} // namespace RegularFile
