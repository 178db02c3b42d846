#pragma once

#include "desktopentries.h"

#include <QList>
#include <QMimeType>
#include <QUrl>
#include <functional>
#include <optional>

// "Open With" without a desktop portal: the installed applications that say
// they open a file's type, and starting one of them on it. Never the default
// handler: some desktops' handlers run a desktop entry or a script they are
// given instead of showing it.
namespace AppChooser {

// The type the file is opened as, by its name and first bytes; nothing for
// anything but a regular file or a folder (a pipe or a device opens in no
// application).
std::optional<QMimeType> fileType(const QString &path);

// The entries that list the type, or a type it is a kind of (C source is also
// plain text), and that GLib would start and show on this desktop: those
// naming it exactly first, then by name.
QList<DesktopEntries::Entry> applicationsFor(const QMimeType &type, const QList<DesktopEntries::Entry> &entries);

// Whether GLib would start the entry and show it on this desktop: an
// application, neither hidden nor kept from this desktop (NoDisplay,
// OnlyShowIn, NotShowIn), with a command whose program and TryExec are
// installed and executable.
bool canLaunch(const QString &entryPath);

// Starts the entry's program on the file through GLib's launcher (field
// codes, terminal programs) without waiting for it; `done` then learns
// whether it started: false when the entry can't be read or launched any
// more, or its program failed to start. It may be called before this returns.
void launch(const QString &entryPath, const QUrl &file, std::function<void(bool started)> done);

} // namespace AppChooser
