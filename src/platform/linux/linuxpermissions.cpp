#include "linuxpermissions.h"

#include "x11.h"
#include "x11keyboardtaps.h"

#include <QDir>
#include <fcntl.h>
#include <unistd.h>

LinuxPermissions::LinuxPermissions(QString root, const X11KeyboardTaps *keyboard)
    : m_root(std::move(root)), m_keyboard(keyboard)
{
}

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
    // The probe grabs and releases on Qt's connection: while our lock holds
    // the keyboard it would only find it taken, by us.
    if (m_keyboard && m_keyboard->holdsKeyboard())
        return true;
    return x11CanGrabKeyboard();
}
