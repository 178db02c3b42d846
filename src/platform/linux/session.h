#pragma once

#include <QByteArray>
#include <QString>

// What kind of desktop session Tavlo starts in, read from the environment a
// session manager sets: XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY.
struct SessionEnvironment
{
    QByteArray sessionType;    // XDG_SESSION_TYPE
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray display;        // DISPLAY
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM, set by the user

    static SessionEnvironment current();
};

enum class SessionKind {
    X11,          // an X server and no Wayland compositor
    WaylandWithX, // a Wayland session that also offers X through XWayland
    WaylandOnly,  // a Wayland session without X
    None,         // neither: a console or a stripped environment
};

SessionKind sessionKind(const SessionEnvironment &env);

// Whether the X server seen by Tavlo belongs to a Wayland compositor, so an
// X grab or gamma ramp reaches X programs only.
inline bool isWayland(SessionKind kind)
{
    return kind == SessionKind::WaylandWithX || kind == SessionKind::WaylandOnly;
}

// How the program starts in that session.
struct StartupPlan
{
    bool run = true;
    // Qt's platform to ask for; empty keeps what the user chose.
    QByteArray qpaPlatform;
    // Why it can't run, for stderr.
    QString message;
};

// Panel placement, gamma and the X keyboard lock need X: with X present Tavlo
// runs through it, also in a Wayland session; without it, it says why and
// stops. A platform the user named (offscreen, for instance) is left alone.
StartupPlan planStartup(const SessionEnvironment &env);
