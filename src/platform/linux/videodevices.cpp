/*
 * Opens each video node under root read-write. The first that opens gives Allowed; if none opens,
 * the result is Blocked, and if there are no nodes at all it is NoDevices.
 */
#include "videodevices.h"

#include <QDir>
#include <fcntl.h>
#include <unistd.h>

VideoDeviceAccess videoDeviceAccess(const QString &root)
{
    const QDir dev(root + QStringLiteral("/dev"));
    const QStringList nodes = dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    for (const QString &node : nodes) {
        const int fd = ::open(QFile::encodeName(dev.filePath(node)).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return VideoDeviceAccess::Allowed;
        }
    }
    return nodes.isEmpty() ? VideoDeviceAccess::NoDevices : VideoDeviceAccess::Blocked;
}
