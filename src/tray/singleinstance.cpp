#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

const char toggleMessage[] = "toggle\n";
// How long a second start keeps knocking while the lock's holder is still
// on its way to listening (or just leaving).
constexpr int answerWaitMs = 5000;
constexpr int knockIntervalMs = 10;
constexpr int peerWaitMs = 1000;

bool addressFor(const QString &path, sockaddr_un *address)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

bool peerIs(int socket, uid_t owner)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == owner;
}

} // namespace

SingleInstance::SingleInstance(QString path, QObject *parent, uid_t peerUser)
    : QObject(parent), m_path(std::move(path)), m_peerUser(peerUser)
{
}

SingleInstance::~SingleInstance()
{
    if (m_listener >= 0) {
        ::close(m_listener);
        QFile::remove(m_path);
    }
    // Released last, so that nobody takes over while the socket still stands.
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::privateFolder(const QString &folder, uid_t owner)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return {};
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != owner || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return QDir::cleanPath(folder);
}

QString SingleInstance::privateRuntimeFolder()
{
    const QString runtime = privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty())
        return runtime;
    // Without one, a folder of our own in the temporary folder; one that
    // somebody else made first is not used.
    const QString own = QDir::tempPath() + QStringLiteral("/tavlo-") + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return privateFolder(own);
}

bool SingleInstance::claim()
{
    if (m_path.isEmpty())
        return true; // nowhere safe to meet another instance: run
    const QDeadlineTimer deadline(answerWaitMs);
    do {
        if (takeLock()) {
            listen();
            return true;
        }
        if (m_lock < 0)
            return true; // no lock file can be made: run alone
        if (askRunningInstance())
            return false;
        QThread::msleep(knockIntervalMs);
    } while (!deadline.hasExpired());
    return false;
}

bool SingleInstance::takeLock()
{
    if (m_lock < 0) {
        const QByteArray name = QFile::encodeName(m_path + QStringLiteral(".lock"));
        m_lock = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat info {};
        if (m_lock >= 0 && (::fstat(m_lock, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())) {
            ::close(m_lock);
            m_lock = -1;
        }
        if (m_lock < 0)
            return false;
    }
    return ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
}

bool SingleInstance::listen()
{
    sockaddr_un address;
    if (!addressFor(m_path, &address))
        return false;
    // Only the lock's holder gets here: a socket at the path is a leftover.
    ::unlink(address.sun_path);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const mode_t old = ::umask(0077);
    const bool bound = m_listener >= 0
                       && ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
                       && ::listen(m_listener, SOMAXCONN) == 0;
    ::umask(old);
    if (!bound) {
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPeer);
    return true;
}

bool SingleInstance::askRunningInstance()
{
    sockaddr_un address;
    if (!addressFor(m_path, &address))
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    // A full backlog answers EAGAIN instead of blocking: knock again later.
    bool asked = ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
                 && peerIs(probe, m_peerUser);
    if (asked)
        asked = ::send(probe, toggleMessage, sizeof(toggleMessage) - 1, MSG_NOSIGNAL)
                == ssize_t(sizeof(toggleMessage) - 1);
    ::close(probe);
    return asked;
}

void SingleInstance::acceptPeer()
{
    const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0)
        return;
    if (!peerIs(peer, m_peerUser)) {
        ::close(peer);
        return;
    }
    // The request is one short line, sent at once; it is read when it
    // arrives, and a peer that sends nothing is dropped after a moment.
    auto *reader = new QSocketNotifier(peer, QSocketNotifier::Read, this);
    const auto finish = [reader, peer] {
        if (!reader->isEnabled())
            return;
        reader->setEnabled(false);
        ::close(peer);
        reader->deleteLater();
    };
    QTimer::singleShot(peerWaitMs, reader, finish);
    connect(reader, &QSocketNotifier::activated, this, [this, peer, finish] {
        char buffer[16];
        const ssize_t n = ::read(peer, buffer, sizeof(buffer));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        finish();
        if (n == ssize_t(sizeof(toggleMessage) - 1) && memcmp(buffer, toggleMessage, size_t(n)) == 0)
            emit toggleRequested();
    });
}
