#pragma once

class QDBusConnection;

// GNOME Shell draws no window over its overview, where a session starts: a
// panel opened from the top bar then would stay unseen. Asks the shell to
// leave the overview, without waiting; where no GNOME Shell runs the call
// reaches no one.
void leaveShellOverview(const QDBusConnection &bus);
