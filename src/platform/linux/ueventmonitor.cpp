/*
 * Opens a kernel uevent netlink socket. Each time it turns readable, it drains the socket and
 * emits event for every message naming the wanted subsystem, and also when the kernel reports lost
 * messages. If socket or bind fails, m_fd stays -1, no notifier exists and nothing is ever
 * emitted.
 */
#include "ueventmonitor.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

UeventMonitor::UeventMonitor(QByteArray subsystem, QObject *parent) : QObject(parent), m_subsystem(std::move(subsystem))
{
    // Non-blocking, so readAll's loop ends on an error once the queue is empty instead of waiting
    // for the next event.
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1; // the kernel's own broadcasts
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UeventMonitor::readAll);
}

UeventMonitor::~UeventMonitor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UeventMonitor::matches(const QByteArray &message, const QByteArray &subsystem)
{
    // "action@devpath" then NUL-separated KEY=value pairs.
    if (!message.contains('@'))
        return false;
    const QByteArray wanted = "SUBSYSTEM=" + subsystem;
    // Fields are compared whole, so wanting drm matches SUBSYSTEM=drm but not a field such as
    // SUBSYSTEM=drm_dp_aux_dev.
    for (const QByteArray &field : message.split('\0')) {
        if (field == wanted)
            return true;
    }
    return false;
}

void UeventMonitor::readAll()
{
    char buffer[8192];
    for (;;) {
        sockaddr_nl sender{};
        iovec io{buffer, sizeof buffer};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(m_fd, &header, MSG_DONTWAIT);
        // An overflow leaves the socket usable, so reading goes on after the event, at the cost of
        // a possibly needless refresh.
        if (n < 0 && errno == ENOBUFS) {
            // Events were lost while we were busy: one of them may have been ours.
            emit event();
            continue;
        }
        // Zero, or any other error such as EAGAIN once the queue is drained, ends this round until
        // the notifier fires again.
        if (n <= 0)
            break;
        // Only the kernel speaks on this group; anyone else is ignored.
        if (sender.nl_pid != 0 || (header.msg_flags & MSG_TRUNC))
            continue;
        // Truncated messages were skipped above, so n bytes are one whole message.
        if (matches(QByteArray(buffer, int(n)), m_subsystem))
            emit event();
    }
}
