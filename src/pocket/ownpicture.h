#pragma once

#include "imagetools.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

// A picture file that Tavlo encoded itself in its staging folder (a pasted
// picture it wrote as PNG, a conversion's result), known by the file it
// became. Such a file holds nothing from outside, so it is decoded here
// rather than in the helper process; a file that is no longer exactly the
// one written (replaced, changed, gone) is anybody's file again, for the
// helper. Safe on any thread.
class OwnPicture
{
public:
    // The file just written at path in format ("png", "jpeg"); nothing when
    // it can't be found again.
    static std::optional<OwnPicture> of(const QString &path, const QByteArray &format);

    // The picture at path as the helper would hand it over (8-bit sRGB, no
    // profile, the helper's pixel formats); nothing when the file is not the
    // one written or does not decode. beforePixels as for PictureDecoder.
    // With stop, the decoding gives up as soon as it is set (at quit).
    std::optional<ImageTools::Loaded> load(const QString &path,
                                           const std::function<void(QSize)> &beforePixels = {},
                                           const std::atomic<bool> *stop = nullptr) const;

    QByteArray format() const { return m_format; }

    bool operator==(const OwnPicture &) const = default;

private:
    QByteArray m_format;
    // What tells the file written from any other: the same file (device,
    // inode) with the same size and modification time.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_size = 0;
    qint64 m_modified = 0; // nanoseconds
};
