#include "linuxprocesses.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int pollIntervalMs = 1000;

bool validPid(qint64 pid)
{
    return pid > 0 && pid <= 0x3fffffff; // the kernel's PID_MAX_LIMIT
}

// The state letter of /proc/PID/stat, after the name in parentheses (which
// may itself hold parentheses); nothing when the process is gone.
std::optional<char> processState(const QString &proc)
{
    const auto stat = RegularFile::read(proc + QStringLiteral("/stat"), 4096);
    if (!stat)
        return std::nullopt;
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0 || close + 2 >= stat->size())
        return std::nullopt;
    return stat->at(close + 2);
}

bool running(const QString &proc)
{
    const auto state = processState(proc);
    // A zombie has ended; only its parent has not collected it yet.
    return state && *state != 'Z' && *state != 'X';
}

class PidfdWatch : public ProcessWatch
{
public:
    explicit PidfdWatch(int fd) : m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            m_notifier.setEnabled(false);
            emit ended();
        });
    }
    ~PidfdWatch() override { ::close(m_fd); }

private:
    int m_fd;
    QSocketNotifier m_notifier;
};

class PollWatch : public ProcessWatch
{
public:
    explicit PollWatch(QString proc) : m_proc(std::move(proc))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (running(m_proc))
                return;
            m_timer.stop();
            emit ended();
        });
        m_timer.start(pollIntervalMs);
    }

private:
    QString m_proc;
    QTimer m_timer;
};

} // namespace

LinuxProcesses::LinuxProcesses(const QString &root, bool usePidfd) : m_root(root), m_usePidfd(usePidfd) {}

std::unique_ptr<ProcessWatch> LinuxProcesses::watch(qint64 pid)
{
    if (!validPid(pid))
        return nullptr;
    const QString proc = m_root + QStringLiteral("/proc/") + QString::number(pid);
#ifdef SYS_pidfd_open
    if (m_usePidfd) {
        // Close-on-exec by the kernel's own rule for pidfds.
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (fd >= 0) {
            // The id may already belong to a zombie: that one has ended.
            if (!running(proc)) {
                ::close(fd);
                return nullptr;
            }
            return std::make_unique<PidfdWatch>(fd);
        }
        if (errno != ENOSYS)
            return nullptr; // no such process
    }
#endif
    if (!running(proc))
        return nullptr;
    return std::make_unique<PollWatch>(proc);
}

std::optional<QString> LinuxProcesses::name(qint64 pid)
{
    if (!validPid(pid))
        return std::nullopt;
    const QString path = m_root + QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/comm");
    const auto comm = RegularFile::read(path, 64);
    if (!comm)
        return std::nullopt;
    const QString text = QString::fromUtf8(comm->trimmed());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
