#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reading files that come from outside: a user's picture, a desktop entry, a
// sysfs attribute, a journal of our own. Any of them may be a FIFO (an open or
// a read would wait for a writer forever), a link to a device such as
// /dev/zero (a read would never end) or far larger than it should be. These
// open without blocking and accept only a regular file, checked on the open
// descriptor, so nothing can be swapped in between the check and the read.
namespace RegularFile {

struct Options
{
    bool followLinks = true;
    // Only a file that belongs to the user running us.
    bool ownOnly = false;
};

// A descriptor (O_CLOEXEC, blocking reads again) of the regular file at path,
// or -1 with errno set: ELOOP for a link when links are not followed, EINVAL
// for anything that is not a regular file, EPERM for another user's file.
int open(const QString &path, Options options = {});
// The same for a path in the file system's own bytes, which need not be
// valid text (a name from another system's encoding).
int openNative(const QByteArray &path, Options options = {});

// At most maxSize bytes of the regular file at path; nothing when it cannot be
// opened, is no regular file or holds more than maxSize bytes (whatever its
// size said when it was opened).
std::optional<QByteArray> read(const QString &path, qint64 maxSize, Options options = {});

// The same for a descriptor already open; the descriptor stays open.
std::optional<QByteArray> read(int fd, qint64 maxSize);

} // namespace RegularFile
