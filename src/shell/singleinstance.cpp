/*
 * Keeps one running process per socket path. claim() first tries to connect: if something listens,
 * it sends the toggle request and tells the caller to leave; otherwise it binds the socket and
 * listens. A QSocketNotifier then calls acceptPeer() from the event loop, which emits
 * toggleRequested() for a valid request from the same user.
 */
#include "singleinstance.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char toggleMessage[] = "toggle\n";

// Zeroes the address, then copies the path in the file-system encoding; fails when the bytes plus
// a terminating zero would not fit in sun_path.
bool addressFor(const QString &path, sockaddr_un *address)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

SingleInstance::SingleInstance(QString path, QObject *parent) : QObject(parent), m_path(std::move(path)) {}

SingleInstance::~SingleInstance()
{
    // Only the process that bound the socket removes its file, so a start that only probed leaves
    // the running one's socket alone.
    if (m_listener >= 0) {
        ::close(m_listener);
        QFile::remove(m_path);
    }
}

bool SingleInstance::claim()
{
    sockaddr_un address;
    if (!addressFor(m_path, &address))
        return true; // no way to find another instance: run

    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A connect that succeeds proves a listener exists; the write's result is not checked, since
    // false is returned either way.
    if (probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
        [[maybe_unused]] const auto n = ::write(probe, toggleMessage, sizeof(toggleMessage) - 1);
        ::close(probe);
        return false;
    }
    if (probe >= 0)
        ::close(probe);

    // Nobody answers: a socket left behind by a Tavlo that did not exit cleanly.
    ::unlink(address.sun_path);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // With umask 0077 the socket file is created usable only by its owner; the old mask is
    // restored straight after.
    const mode_t old = ::umask(0077);
    const bool bound = m_listener >= 0
                       && ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
                       && ::listen(m_listener, 4) == 0;
    ::umask(old);
    // A failure to create, bind or listen still lets this process run, only unreachable by later
    // starts.
    if (!bound) {
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        return true;
    }
    m_notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPeer);
    return true;
}

void SingleInstance::acceptPeer()
{
    const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // SO_PEERCRED yields the connecting process's user; another user's connection is closed
    // unread.
    const bool sameUser = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
                          && credentials.uid == ::getuid();
    // The request is one short line, sent at once; wait for it briefly.
    char buffer[16] = {};
    pollfd wait{peer, POLLIN, 0};
    ssize_t n = 0;
    if (sameUser && ::poll(&wait, 1, 200) > 0)
        n = ::read(peer, buffer, sizeof(buffer) - 1);
    ::close(peer);
    // Only a read of exactly the seven bytes of toggleMessage emits; a partial, longer or
    // different message is dropped.
    if (n == ssize_t(sizeof(toggleMessage) - 1) && memcmp(buffer, toggleMessage, size_t(n)) == 0)
        emit toggleRequested();
}
