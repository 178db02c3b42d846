#pragma once

// The two permission states shown in the settings view. Both are read
// afresh on every call.
class PermissionService
{
public:
    virtual ~PermissionService() = default;
    virtual bool cameraAuthorized() = 0;
    virtual bool accessibilityTrusted() = 0;
};
