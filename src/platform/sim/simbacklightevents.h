#pragma once

#include "platform/backlightevents.h"

// The simulated desktop's brightness announcements: off by default (the
// level is read then), on when a test says the desktop announces.
class SimBacklightEvents : public BacklightEvents
{
    Q_OBJECT
public:
    bool announces() const override { return desktopAnnounces; }
    void setWatching(bool on) override { watching = on; }

    void setAnnounces(bool on)
    {
        desktopAnnounces = on;
        emit announcesChanged();
    }

    bool desktopAnnounces = false;
    bool watching = false;
};
