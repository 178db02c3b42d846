/*
 * Keeps the other displays following the built-in backlight while display sync is on. update turns
 * the event watch and a half-second polling timer on and off as sync and the events' announcing
 * change. Both sources feed follow, which asks the display manager for a fresh live reading.
 */
#include "backlightfollower.h"

#include "displaymanager.h"
#include "platform/backlightevents.h"
#include "platform/clock.h"

using namespace std::chrono_literals;

BacklightFollower::BacklightFollower(DisplayManager &displays, BacklightEvents &events, Clock &clock, QObject *parent)
    : QObject(parent), m_displays(displays), m_events(events), m_clock(clock)
{
    connect(&displays, &DisplayManager::syncEnabledChanged, this, &BacklightFollower::update);
    connect(&events, &BacklightEvents::announcesChanged, this, &BacklightFollower::update);
    connect(&events, &BacklightEvents::changed, this, &BacklightFollower::follow);
    update();
}

BacklightFollower::~BacklightFollower()
{
    if (m_listening)
        m_events.setWatching(false);
}

void BacklightFollower::update()
{
    const bool on = m_displays.syncEnabled();
    if (on != m_listening) {
        m_listening = on;
        m_events.setWatching(on);
    }
    // A timer is kept only where the events give no word of a change; resetting it stops the
    // polling.
    const bool poll = on && !m_events.announces();
    if (poll && !m_poll) {
        m_poll = m_clock.createTimer();
        connect(m_poll.get(), &Timer::fired, this, &BacklightFollower::follow);
        m_poll->start(500ms, true, 200ms);
    } else if (!poll) {
        m_poll.reset();
    }
}

void BacklightFollower::follow()
{
    // The open panel's live updates read the backlight already.
    if (!m_listening || m_displays.liveUpdatesRunning())
        return;
    m_displays.refreshLive();
}
