#pragma once

#include <QString>
#include <QStringList>

// The paths a caller hands Pocket.Add, checked before the pocket sees them.
// A path comes from whoever calls: it may be megabytes long, name nothing,
// a folder or a device. Each refusal names the path as plain text, cut short.
namespace PocketPaths {

struct Checked
{
    QStringList paths; // all of them, when they passed
    QString error;     // why not, otherwise
    bool ok() const { return error.isEmpty(); }
};

// The text alone, without touching the file system, so cheap enough for the
// GUI thread: one path at least and at most capacity, each absolute,
// without NUL and shorter than PATH_MAX bytes.
Checked checkText(const QStringList &paths, int capacity);

// Each path names a regular file, links followed. Asks the file system,
// which on a network or FUSE mount may not answer: never on the GUI thread.
Checked checkFiles(const QStringList &paths);

} // namespace PocketPaths
