#pragma once

#include <QString>

// Whether this user may use a camera: some /dev/video* node under root
// opens for reading and writing.
enum class VideoDeviceAccess { NoDevices, Blocked, Allowed };
VideoDeviceAccess videoDeviceAccess(const QString &root);
