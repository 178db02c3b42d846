/*
 * Recognises picture files the program wrote itself and decodes them in this process. of() opens
 * the file with links not followed and ownOnly set, records its device, inode, size and
 * modification time, and closes it. load() later opens the path the same way and decodes only if
 * the open descriptor carries the same stamp. It reads through a QFile that fails once stop is
 * set, and it converts the result with PictureFrame::carry, as is done for the helper's pictures.
 */
#include "ownpicture.h"

#include "pictureframe.h"
#include "platform/regularfile.h"

#include <QFile>
#include <QImageReader>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file open at fd: the stamp of an OwnPicture.
struct Stamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;
};

// The modification time is kept in nanoseconds: seconds × 1,000,000,000 plus the nanosecond part.
std::optional<Stamp> stampOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return Stamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// A file whose reads fail once stop is set: the decoder reading it gives up
// at its next read.
class StoppableFile : public QFile
{
public:
    explicit StoppableFile(const std::atomic<bool> *stop) : m_stop(stop) {}

protected:
    // Returning -1 makes the read fail, which QImageReader treats as an error partway through
    // decoding.
    qint64 readData(char *data, qint64 size) override
    {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            return -1;
        return QFile::readData(data, size);
    }

private:
    const std::atomic<bool> *m_stop;
};

// Our own files only, never through a link.
int openOwn(const QString &path)
{
    return RegularFile::open(path, {.followLinks = false, .ownOnly = true});
}

} // namespace

std::optional<OwnPicture> OwnPicture::of(const QString &path, const QByteArray &format)
{
    const int fd = openOwn(path);
    if (fd < 0)
        return std::nullopt;
    const auto stamp = stampOf(fd);
    ::close(fd);
    if (!stamp)
        return std::nullopt;
    OwnPicture own;
    own.m_format = format;
    own.m_device = stamp->device;
    own.m_inode = stamp->inode;
    own.m_size = stamp->size;
    own.m_modified = stamp->modified;
    return own;
}

std::optional<ImageTools::Loaded> OwnPicture::load(const QString &path, const std::function<void(QSize)> &beforePixels,
                                                   const std::atomic<bool> *stop) const
{
    // Checked and read on one descriptor: nothing can be swapped in between.
    const int fd = openOwn(path);
    if (fd < 0)
        return std::nullopt;
    // Declared before the check. Once file.open succeeds, file owns fd (AutoCloseHandle) and
    // closes it on every later return. On the failure branch, file never took fd, so it is closed
    // by hand.
    StoppableFile file(stop);
    const auto stamp = stampOf(fd);
    // Any difference in device, inode, size or modification time means the path no longer names
    // the file that was written.
    if (!stamp || stamp->device != m_device || stamp->inode != m_inode || stamp->size != m_size
        || stamp->modified != m_modified || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QImageReader reader(&file, m_format);
    reader.setAutoTransform(true);
    // QImageReader's limit is in megabytes: pixelLimit pixels at up to 8 bytes each, divided down
    // to megabytes and raised by one.
    reader.setAllocationLimit(int(ImageTools::pixelLimit * 8 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    // The size comes from the header before any pixels are decoded. An invalid size, or more than
    // pixelLimit pixels, returns nothing.
    if (!size.isValid() || qint64(size.width()) * size.height() > ImageTools::pixelLimit)
        return std::nullopt;
    if (beforePixels)
        beforePixels(size);
    QImage image;
    // A stop set during read() yields nothing even when the read succeeded.
    if (!reader.read(&image) || (stop && *stop) || !PictureFrame::carry(image))
        return std::nullopt;
    return ImageTools::Loaded{std::move(image), ImageTools::LoadStatus::Ok, false};
}
