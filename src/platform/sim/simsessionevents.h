#pragma once

#include "platform/sessionevents.h"

// The simulated session: tests lock it or put it to sleep.
class SimSessionEvents : public SessionEvents
{
    Q_OBJECT
public:
    void lockOrSleep() { emit lockingOrSleeping(); }
    void wake() { emit awoke(); }
};
