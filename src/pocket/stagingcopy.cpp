#include "stagingcopy.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace StagingCopy {

namespace {

constexpr qint64 chunkSize = 1 << 20;

// The kernel's own files describe the running system; their sizes mean nothing.
bool onKernelFileSystem(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return true;
    return info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC;
}

// Where the next data starts at or after offset: offset itself where the file
// system can't tell holes apart, size when only a hole is left.
qint64 nextData(int fd, qint64 offset, qint64 size)
{
    const off_t data = ::lseek(fd, off_t(offset), SEEK_DATA);
    if (data >= 0)
        return std::min<qint64>(data, size);
    return errno == ENXIO ? size : offset;
}

qint64 holeAfter(int fd, qint64 offset, qint64 size)
{
    const off_t hole = ::lseek(fd, off_t(offset), SEEK_HOLE);
    return hole > offset ? std::min<qint64>(hole, size) : size;
}

// Reads up to size bytes at offset; the count, 0 at the end, -1 on an error.
qint64 readAt(int fd, char *data, qint64 size, qint64 offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, data, size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

} // namespace

Result copy(int source, const QString &target, qint64 limit, const std::atomic<bool> &cancelled)
{
    struct stat info {};
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode) || onKernelFileSystem(source))
        return Result::NotCopyable;
    const qint64 size = info.st_size;
    if (size > limit)
        return Result::TooLarge;

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return Result::Failed;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < size) {
        if (cancelled.load(std::memory_order_relaxed)) {
            out.cancelWriting();
            return Result::Cancelled;
        }
        offset = nextData(source, offset, size);
        const qint64 end = holeAfter(source, offset, size);
        while (offset < end) {
            if (cancelled.load(std::memory_order_relaxed)) {
                out.cancelWriting();
                return Result::Cancelled;
            }
            const qint64 got = readAt(source, chunk.data(), std::min(chunkSize, end - offset), offset);
            if (got <= 0) {
                out.cancelWriting();
                return got == 0 ? Result::Changed : Result::Failed;
            }
            if (!out.seek(offset) || out.write(chunk.constData(), got) != got) {
                out.cancelWriting();
                return Result::Failed;
            }
            offset += got;
        }
    }
    // A byte past the size: the file grew since it was opened, or its size lies.
    char extra;
    if (readAt(source, &extra, 1, size) != 0) {
        out.cancelWriting();
        return Result::Changed;
    }
    // A hole at the end is written as the length alone.
    if (!out.resize(size) || !out.commit())
        return Result::Failed;
    return Result::Copied;
}

} // namespace StagingCopy
