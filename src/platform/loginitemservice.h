#pragma once

#include <QString>
#include <optional>

// Registration of Tavlo itself as a program that opens at login.
class LoginItemService
{
public:
    // Raw status values; a backend may report a value outside this list.
    enum Status : int { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

    virtual ~LoginItemService() = default;
    virtual int status() = 0;
    // Each returns an error description on failure, nothing on success.
    virtual std::optional<QString> registerApp() = 0;
    virtual std::optional<QString> unregisterApp() = 0;
};
