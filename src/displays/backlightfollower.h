#pragma once

#include <QObject>
#include <memory>

class BacklightEvents;
class Clock;
class DisplayManager;
class Timer;

// While display sync is on, a change of the built-in panel's backlight made
// outside Tavlo (the desktop's brightness keys) carries every other display
// along, DDC monitors through their write queue as a slider drag does. The
// change comes from the desktop's own word where it gives one, else from
// reading the backlight twice a second; with sync off nothing runs.
class BacklightFollower : public QObject
{
    Q_OBJECT
public:
    BacklightFollower(DisplayManager &displays, BacklightEvents &events, Clock &clock, QObject *parent = nullptr);
    ~BacklightFollower() override;

    bool polling() const { return bool(m_poll); }

private:
    void update();
    void follow();

    DisplayManager &m_displays;
    BacklightEvents &m_events;
    Clock &m_clock;
    std::unique_ptr<Timer> m_poll;
    bool m_listening = false;
};
