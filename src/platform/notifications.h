#pragma once

#include <QString>

// The desktop's passing notices. Sending never waits; one that no desktop
// shows is lost.
class Notifications
{
public:
    virtual ~Notifications() = default;
    // Our own words only: a server may read the body as markup.
    virtual void notify(const QString &summary, const QString &body) = 0;
};
