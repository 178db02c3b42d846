#include "linuxpermissions.h"

#include "x11.h"

#include <QDir>
#include <fcntl.h>
#include <unistd.h>

LinuxPermissions::LinuxPermissions(QString root) : m_root(std::move(root)) {}

bool LinuxPermissions::cameraAuthorized()
{
    const QDir dev(m_root + QStringLiteral("/dev"));
    const QStringList nodes = dev.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    for (const QString &node : nodes) {
        const int fd = ::open(QFile::encodeName(dev.filePath(node)).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

bool LinuxPermissions::accessibilityTrusted()
{
    return x11CanGrabKeyboard();
}
