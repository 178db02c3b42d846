#include "linuxpermissions.h"

#include "evdevkeyboardtaps.h"
#include "videodevices.h"
#include "x11.h"
#include "x11keyboardtaps.h"

LinuxPermissions::LinuxPermissions(QString root, const X11KeyboardTaps *keyboard, const EvdevKeyboardTaps *evdev)
    : m_root(std::move(root)), m_keyboard(keyboard), m_evdev(evdev)
{
}

bool LinuxPermissions::cameraAuthorized()
{
    return videoDeviceAccess(m_root) == VideoDeviceAccess::Allowed;
}

bool LinuxPermissions::accessibilityTrusted()
{
    if (m_evdev)
        return m_evdev->holdsKeyboard() || m_evdev->canOpenKeyboards();
    // The probe grabs and releases on Qt's connection: while our lock holds
    // the keyboard it would only find it taken, by us.
    if (m_keyboard && m_keyboard->holdsKeyboard())
        return true;
    return x11CanGrabKeyboard();
}
