#pragma once

#include "gammaramp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The ramps Tavlo changed, kept in a small file so that a start after a
// killed Tavlo can put them back: for each CRTC the ramp it had before and
// the ramp Tavlo last set on it.
namespace GammaJournal {

struct Entry
{
    uint32_t crtc = 0;
    GammaRamp original;
    GammaRamp applied;

    bool operator==(const Entry &) const = default;
};

inline constexpr int maxEntries = 32;
inline constexpr qint64 maxFileSize = 16 * 1024 * 1024;

QByteArray encode(const QList<Entry> &entries);
// Nothing for anything that is not a whole, well-formed journal.
std::optional<QList<Entry>> decode(const QByteArray &bytes);

// The journal for an X display in the user's runtime folder; empty when that
// folder is not absolute, not a directory of this user, or open to others.
QString pathFor(const QString &runtimeDir, const QString &display);

// Reads a regular file of this user, up to maxFileSize; nothing otherwise.
std::optional<QList<Entry>> load(const QString &path);
// Replaces the file as a whole, readable by this user only.
bool save(const QString &path, const QList<Entry> &entries);

} // namespace GammaJournal
