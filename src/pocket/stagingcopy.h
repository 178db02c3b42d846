#pragma once

#include <QString>
#include <atomic>

// Copies a user's file into the staging folder. The file may lie about what
// it holds (a kernel pseudo-file says 0 bytes and then reads without end),
// be far larger than any picture or sparse: a copy takes exactly the size
// the file had when it was opened, keeps holes as holes, stops at a limit
// and gives up as soon as it is cancelled. Nothing is left behind unless the
// copy is complete. Safe on any thread.
namespace StagingCopy {

enum class Result {
    Copied,
    NotCopyable, // not a regular file of a real file system (procfs, sysfs)
    TooLarge,    // over the limit
    Changed,     // the file held more or less than its size said
    Cancelled,
    Failed,      // a read or a write failed (a full disk, say)
};

// What one staged file may take: no picture that can be decoded comes close.
inline constexpr qint64 defaultLimit = qint64(2) << 30;

// Copies the regular file open at source (its offset is left alone) to
// target. cancelled is polled between chunks.
Result copy(int source, const QString &target, qint64 limit, const std::atomic<bool> &cancelled);

} // namespace StagingCopy
