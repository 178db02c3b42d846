#pragma once

#include "imagetools.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <sys/types.h>

// Decodes pictures from outside in the helper process tavlo-decode, which
// runs under limits of address space and CPU time, with no descriptor but
// its picture and its answer pipe, an environment of its own, and (set up by
// itself) no new privileges and a system-call filter. A picture that
// doesn't arrive in time counts as unreadable and its helper is killed.
// Whatever the decoder does with a damaged file stays in the helper. Safe
// on any thread.
class PictureDecoder
{
public:
    // Called once the helper has announced the picture's size and before its
    // pixels are taken in: it may wait, for example for memory to free up.
    using BeforePixels = std::function<void(QSize)>;

    // Far beyond what the largest picture takes to decode.
    static constexpr std::chrono::milliseconds defaultTimeLimit{60'000};

    explicit PictureDecoder(QString helper = locateHelper(), std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // The picture at path, which must be a regular file: a FIFO or a device
    // is unreadable at once, never waited on.
    ImageTools::Loaded load(const QString &path, const BeforePixels &beforePixels = {}) const;
    // A picture's bytes, such as a clipboard's.
    ImageTools::Loaded load(const QByteArray &bytes) const;

    // Ends every running decode (each fails at once) and refuses new ones:
    // nothing waits on a picture after this.
    void stop();

    // tavlo-decode next to the program, or where an installed copy keeps it.
    static QString locateHelper();
    void setHelper(const QString &helper);

    // The picture a helper's answer on fd holds, taking at most timeLimit
    // before the pixels and again for them.
    static ImageTools::Loaded readFrame(int fd, std::chrono::milliseconds timeLimit,
                                        const BeforePixels &beforePixels = {});

private:
    ImageTools::Loaded run(int fd, const QByteArray &formatHint, const BeforePixels &beforePixels) const;

    QString m_helper;
    const std::chrono::milliseconds m_timeLimit;
    mutable QMutex m_mutex;
    mutable QSet<pid_t> m_running;
    bool m_stopped = false;
};
