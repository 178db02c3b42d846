#include "picturedecoder.h"

#include "pictureframe.h"
#include "platform/regularfile.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using ImageTools::Loaded;
using ImageTools::LoadStatus;

// Reads exactly size bytes before the deadline.
bool readFully(int fd, char *data, qint64 size, const QDeadlineTimer &deadline)
{
    while (size > 0) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(std::min<qint64>(left, 1000)));
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(fd, data, size_t(std::min<qint64>(size, 1 << 20)));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

LoadStatus statusOf(PictureFrame::Status status)
{
    return status == PictureFrame::Status::TooLarge ? LoadStatus::TooLarge : LoadStatus::Unreadable;
}

} // namespace

PictureDecoder::PictureDecoder(QString helper, std::chrono::milliseconds timeLimit)
    : m_helper(std::move(helper)), m_timeLimit(timeLimit)
{
}

QString PictureDecoder::locateHelper()
{
    const QDir app(QCoreApplication::applicationDirPath());
    // Installed, it lives with the camera module, off the PATH.
    for (const QString &candidate : {app.filePath(QStringLiteral("tavlo-decode")),
                                     app.filePath(QStringLiteral(TAVLO_HELPER_DIR "/tavlo-decode"))}) {
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

Loaded PictureDecoder::load(const QString &path, const BeforePixels &beforePixels) const
{
    const int fd = RegularFile::open(path);
    if (fd < 0)
        return {};
    const Loaded loaded = run(fd, QFileInfo(path).suffix().toLower().toLatin1(), beforePixels);
    ::close(fd);
    return loaded;
}

Loaded PictureDecoder::load(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    const int fd = ::memfd_create("tavlo-picture", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    Loaded loaded;
    if (written == bytes.size() && ::lseek(fd, 0, SEEK_SET) == 0)
        loaded = run(fd, QByteArray(), {});
    ::close(fd);
    return loaded;
}

void PictureDecoder::setHelper(const QString &helper)
{
    QMutexLocker lock(&m_mutex);
    m_helper = helper;
}

void PictureDecoder::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stopped = true;
    for (pid_t pid : std::as_const(m_running))
        ::kill(pid, SIGKILL);
}

Loaded PictureDecoder::run(int fd, const QByteArray &formatHint, const BeforePixels &beforePixels) const
{
    QMutexLocker locked(&m_mutex);
    const QByteArray program = QFile::encodeName(m_helper);
    locked.unlock();
    if (program.isEmpty())
        return {};
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    // Pixels come in megabytes: a larger pipe wakes the reader less often.
    ::fcntl(pipe[1], F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    // Decoders complain about damaged files on stderr; nobody reads that.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigfillset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray hint = formatHint;
    char *argv[] = {const_cast<char *>(program.constData()), hint.isEmpty() ? nullptr : hint.data(), nullptr};
    pid_t pid = -1;
    {
        // Registered under the lock, so that stop() either sees the helper
        // or refuses to start it.
        QMutexLocker lock(&m_mutex);
        if (!m_stopped && ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ) == 0)
            m_running.insert(pid);
        else
            pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);

    Loaded loaded;
    if (pid > 0) {
        QDeadlineTimer deadline(m_timeLimit);
        PictureFrame::Header header {};
        PictureFrame::Status status = PictureFrame::Status::Unreadable;
        std::optional<PictureFrame::Layout> layout;
        if (readFully(pipe[0], reinterpret_cast<char *>(&header), sizeof header, deadline))
            layout = PictureFrame::parse(header, ImageTools::pixelLimit, &status);
        loaded.status = statusOf(status);
        QColorSpace colours;
        if (layout && layout->iccSize > 0) {
            QByteArray icc(qsizetype(layout->iccSize), Qt::Uninitialized);
            if (readFully(pipe[0], icc.data(), icc.size(), deadline))
                colours = QColorSpace::fromIccProfile(icc);
            else
                layout.reset();
        }
        if (layout) {
            if (beforePixels) {
                beforePixels(layout->size);
                deadline = QDeadlineTimer(m_timeLimit);
            }
            QImage image(layout->size, layout->format);
            if (!image.isNull()
                && readFully(pipe[0], reinterpret_cast<char *>(image.bits()), image.sizeInBytes(), deadline)) {
                if (colours.isValid())
                    image.setColorSpace(colours);
                loaded = {std::move(image), LoadStatus::Ok};
            }
        }
        // Whatever it is doing now, its work is done or given up on.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        QMutexLocker lock(&m_mutex);
        m_running.remove(pid);
    }
    ::close(pipe[0]);
    return loaded;
}
