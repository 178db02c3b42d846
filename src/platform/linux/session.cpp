/*
 * Reads the session's display variables and turns them into a session kind and a startup plan. The
 * plan runs through xcb whenever an X display is present and otherwise refuses with a message. A
 * QT_QPA_PLATFORM the user set overrides all of it.
 */
#include "session.h"

SessionEnvironment SessionEnvironment::current()
{
    return {qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
}

SessionKind sessionKind(const SessionEnvironment &env)
{
    // Either a WAYLAND_DISPLAY or an XDG_SESSION_TYPE of wayland in any case and spacing marks
    // Wayland; for example " Wayland\n" counts.
    const bool wayland = !env.waylandDisplay.isEmpty() || env.sessionType.trimmed().toLower() == "wayland";
    const bool x = !env.display.isEmpty();
    if (wayland)
        return x ? SessionKind::WaylandWithX : SessionKind::WaylandOnly;
    return x ? SessionKind::X11 : SessionKind::None;
}

StartupPlan planStartup(const SessionEnvironment &env)
{
    StartupPlan plan;
    // The default plan runs with an empty platform, so Qt uses the user's choice.
    if (!env.qpaPlatform.isEmpty())
        return plan;
    switch (sessionKind(env)) {
    case SessionKind::X11:
    case SessionKind::WaylandWithX:
        plan.qpaPlatform = "xcb";
        break;
    case SessionKind::WaylandOnly:
        plan.run = false;
        plan.message = QStringLiteral(
            "tavlo: this Wayland session offers no X server (DISPLAY is not set). Tavlo places its panel, "
            "dims displays and locks the keyboard through X: turn on XWayland in your desktop (Debian package "
            "xwayland), log in again and start Tavlo once more.");
        break;
    case SessionKind::None:
        plan.run = false;
        plan.message = QStringLiteral("tavlo: there is no display to show the panel on (DISPLAY is not set).");
        break;
    }
    return plan;
}
