/*
 * Runs the decoding helper as a child process for each picture and reads its answer. Both load()
 * overloads produce a descriptor for run(): a regular file opened from the path, or an in-memory
 * file filled with the bytes. run() spawns the helper with the picture on stdin, a pipe on stdout,
 * stderr on /dev/null, no other descriptors, default signals and a two-variable environment. It
 * then reads the frame through readFrame(), and kills and reaps the child. m_mutex guards the
 * helper path, the set of running pids and the stopped flag, so that stop() can kill every
 * registered child.
 */
#include "picturedecoder.h"

#include "pictureframe.h"
#include "platform/logging.h"
#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ImageTools::Loaded;
using ImageTools::LoadStatus;

// Reads exactly size bytes before the deadline.
bool readFully(int fd, char *data, qint64 size, const QDeadlineTimer &deadline)
{
    while (size > 0) {
        // remainingTime() reaches 0 once the deadline has passed.
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        // Polls for at most a second at a time. EINTR and a timeout both loop back to recheck the
        // deadline.
        const int polled = ::poll(&ready, 1, int(std::min<qint64>(left, 1000)));
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        // Reads at most 1 MiB per call.
        const ssize_t got = ::read(fd, data, size_t(std::min<qint64>(size, 1 << 20)));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A result of 0 is end of file: the helper closed its end before sending everything.
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

// Said once a run: every picture after the first would say it again.
void reportMissing(const QString &helper, const QString &why)
{
    // exchange hands false to exactly one caller across all threads, so the warning is logged
    // once.
    static std::atomic<bool> reported = false;
    if (!reported.exchange(true))
        qCWarning(lcPocket).noquote() << "the picture decoder" << helper << "can't be run (" + why
                                             + "); no picture can be read until Tavlo is installed again";
}

// Ok also maps to Unreadable. readFrame keeps this status only on paths where no layout was
// produced.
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
    // Looks first beside the executable, then under TAVLO_HELPER_DIR relative to it. Returns the
    // first executable candidate, cleaned, or an empty string, which run() reports as missing.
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
    // The file's lower-cased extension goes to the helper as a format hint; for example, photo.JPG
    // gives jpg.
    const Loaded loaded = run(fd, QFileInfo(path).suffix().toLower().toLatin1(), beforePixels);
    ::close(fd);
    return loaded;
}

Loaded PictureDecoder::load(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    // The bytes go into an anonymous in-memory file so the helper can read them on stdin like a
    // file. dup2 onto stdin in the child clears the close-on-exec flag on that copy only.
    const int fd = ::memfd_create("tavlo-picture", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    qint64 written = 0;
    // Retries on EINTR; any other failure or a zero-byte write stops the loop, leaving written
    // short.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    Loaded loaded;
    // Only a complete copy is decoded, and from offset 0, because writing left the offset at the
    // end. No format hint is passed.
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

// m_stopped is set under the same lock that run() holds while spawning and registering, so a
// helper is either in m_running and killed here, or never spawned.
void PictureDecoder::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stopped = true;
    for (pid_t pid : std::as_const(m_running))
        ::kill(pid, SIGKILL);
}

Loaded PictureDecoder::readFrame(int fd, std::chrono::milliseconds timeLimit, const BeforePixels &beforePixels)
{
    QDeadlineTimer deadline(timeLimit);
    PictureFrame::Header header {};
    PictureFrame::Status status = PictureFrame::Status::Unreadable;
    std::optional<PictureFrame::Layout> layout;
    // A short or late header leaves status Unreadable and layout empty.
    if (readFully(fd, reinterpret_cast<char *>(&header), sizeof header, deadline))
        layout = PictureFrame::parse(header, ImageTools::pixelLimit, &status);
    Loaded loaded;
    loaded.status = statusOf(status);
    if (!layout)
        return loaded;
    if (beforePixels) {
        beforePixels(layout->size);
        // Restarted after the callback, so any time it spends waiting does not count against the
        // pixels.
        deadline = QDeadlineTimer(timeLimit);
    }
    QImage image(layout->size, layout->format);
    // sizeInBytes must equal the byte count parse() derived, so the read fills exactly the image's
    // buffer. A mismatch or a short read returns a default Loaded.
    if (image.isNull() || image.sizeInBytes() != layout->bytes
        || !readFully(fd, reinterpret_cast<char *>(image.bits()), layout->bytes, deadline))
        return {};
    return {std::move(image), LoadStatus::Ok, layout->incomplete};
}

Loaded PictureDecoder::run(int fd, const QByteArray &formatHint, const BeforePixels &beforePixels) const
{
    QMutexLocker locked(&m_mutex);
    // Copied under the lock because setHelper may change m_helper meanwhile. The lock is released
    // before the slow spawn.
    const QByteArray program = QFile::encodeName(m_helper);
    locked.unlock();
    if (program.isEmpty()) {
        reportMissing(QStringLiteral("tavlo-decode"), QStringLiteral("not found beside Tavlo"));
        return {QImage(), LoadStatus::DecoderMissing};
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    // Pixels come in megabytes: a larger pipe wakes the reader less often.
    ::fcntl(pipe[1], F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The picture's descriptor becomes the helper's stdin and the pipe's write end its stdout.
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    // Decoders complain about damaged files on stderr; nobody reads that.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Whatever this process inherited without close-on-exec (a desktop's
    // sockets, a parent's pipes) stays out of the helper's reach.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    // The helper starts with no signal blocked. sigfillset plus SETSIGDEF resets every signal to
    // its default, so signals ignored here stay unignored there.
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigfillset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    QByteArray hint = formatHint;
    // argv holds the program and, when there is one, the hint. An empty hint ends argv right after
    // the program.
    char *argv[] = {const_cast<char *>(program.constData()), hint.isEmpty() ? nullptr : hint.data(), nullptr};
    // None of the user's environment: the helper needs no settings, and
    // nothing in it (a preloaded library, a plugin path) should reach a
    // process that reads hostile files.
    char path[] = "PATH=/usr/bin:/bin";
    char locale[] = "LC_ALL=C.UTF-8";
    char *environment[] = {path, locale, nullptr};
    pid_t pid = -1;
    int error = 0;
    {
        // Registered under the lock, so that stop() either sees the helper
        // or refuses to start it.
        QMutexLocker lock(&m_mutex);
        if (!m_stopped)
            error = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environment);
        // A stop or a failed spawn leaves pid at -1, so nothing is read or waited for below.
        if (!m_stopped && error == 0)
            m_running.insert(pid);
        else
            pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);

    Loaded loaded;
    // These errors mean the helper file itself can't be run, and they are reported as
    // DecoderMissing. Other spawn failures leave a default Loaded.
    if (error == ENOENT || error == EACCES || error == ENOEXEC || error == ENOTDIR) {
        reportMissing(QFile::decodeName(program), QString::fromLocal8Bit(std::strerror(error)));
        loaded.status = LoadStatus::DecoderMissing;
    }
    if (pid > 0) {
        loaded = readFrame(pipe[0], m_timeLimit, beforePixels);
        // Whatever it is doing now, its work is done or given up on.
        ::kill(pid, SIGKILL);
        // Reaps the killed child, retrying when a signal interrupts waitpid, before unregistering
        // it.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        QMutexLocker lock(&m_mutex);
        m_running.remove(pid);
    }
    ::close(pipe[0]);
    return loaded;
}
