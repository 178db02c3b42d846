#pragma once

#include "desktopentries.h"

#include <QList>
#include <QMimeType>
#include <QUrl>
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
// plain text): those naming it exactly first, then by name.
QList<DesktopEntries::Entry> applicationsFor(const QMimeType &type, const QList<DesktopEntries::Entry> &entries);

// Starts the entry's program on the file through GLib's launcher (field
// codes, D-Bus activation, terminal programs). False when the entry can't be
// read or its program can't be started.
bool launch(const QString &entryPath, const QUrl &file);

} // namespace AppChooser
