/*
 * Encodes a QImage to JPEG with libjpeg and sends the compressed bytes to a QIODevice through a
 * destination that buffers 64 KiB at a time. write() first brings the picture to a 32-bit format
 * and gathers the settings: the clamped quality, the text keys as comments, the ICC profile,
 * whether rows may be released, and the stop flag. encode() then makes every libjpeg call, and any
 * libjpeg error jumps back by longjmp to its setjmp point. When the picture alone owns its pixels,
 * the rows already passed to the encoder are handed back to the kernel a megabyte or more at a
 * time.
 */
#include "jpegwriter.h"

#include <QColorSpace>
#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <sys/mman.h>
#include <unistd.h>

namespace JpegWriter {

namespace {

// libjpeg is given the address of manager as its error manager. Because manager is the first
// member, fail() casts that pointer back to the whole struct to reach escape.
struct Errors
{
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

// Takes the place of libjpeg's error_exit and jumps back to encode()'s setjmp, where the
// compressor is destroyed and false is returned.
[[noreturn]] void fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors *>(info->err)->escape, 1);
}

// Drops libjpeg's warnings and trace messages instead of printing them.
void quiet(j_common_ptr, int) {}

// Uses the same layout as Errors: info->dest points at manager, the first member, so the callbacks
// recover the device and the buffer from it.
struct Destination
{
    jpeg_destination_mgr manager;
    QIODevice *device;
    JOCTET buffer[64 * 1024];
};

// Runs at jpeg_start_compress and after every flush, so the whole buffer counts as free again.
void startOutput(j_compress_ptr info)
{
    auto *out = reinterpret_cast<Destination *>(info->dest);
    out->manager.next_output_byte = out->buffer;
    out->manager.free_in_buffer = sizeof out->buffer;
}

// libjpeg calls this only when the buffer is full, so all 64 KiB are written. A short write leaves
// through ERREXIT, which reaches fail() and longjmp.
boolean flushOutput(j_compress_ptr info)
{
    auto *out = reinterpret_cast<Destination *>(info->dest);
    if (out->device->write(reinterpret_cast<const char *>(out->buffer), sizeof out->buffer) != qint64(sizeof out->buffer))
        ERREXIT(info, JERR_FILE_WRITE);
    startOutput(info);
    return TRUE;
}

// Runs from jpeg_finish_compress and writes only the filled part. For example, with 10,000 bytes
// still free, 65,536 − 10,000 = 55,536 bytes are written.
void endOutput(j_compress_ptr info)
{
    auto *out = reinterpret_cast<Destination *>(info->dest);
    const qint64 left = qint64(sizeof out->buffer - out->manager.free_in_buffer);
    if (out->device->write(reinterpret_cast<const char *>(out->buffer), left) != left)
        ERREXIT(info, JERR_FILE_WRITE);
}

// Gives the whole pages of [from, to) back to the kernel: they read as
// zeros from now on.
void release(const uchar *from, const uchar *to)
{
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // start is rounded up and end rounded down to page boundaries, so only pages lying wholly
    // inside the range are released. With 4096-byte pages, [5000, 20000) gives start 8192 and end
    // 16384, which is two pages.
    const quintptr start = (quintptr(from) + page - 1) & ~(page - 1);
    const quintptr end = quintptr(to) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

// What write() works out from the picture for encode(). stop may be null, and releaseRows lets
// encode() discard rows it has already encoded.
struct Settings
{
    int quality = 75;
    QList<QByteArray> comments;
    QByteArray profile;
    bool releaseRows = false;
    const std::atomic<bool> *stop = nullptr;
};

// Every libjpeg call, away from anything with a destructor: a failure
// leaves through longjmp.
bool encode(const QImage &image, QIODevice *device, const Settings &settings)
{
    jpeg_compress_struct info{};
    Errors errors{};
    Destination destination{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = fail;
    errors.manager.emit_message = quiet;
    // setjmp returns nonzero when fail() jumps back here; the compressor is then released and the
    // encoding reports failure.
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.device = device;
    destination.manager.init_destination = startOutput;
    destination.manager.empty_output_buffer = flushOutput;
    destination.manager.term_destination = endOutput;
    info.dest = &destination.manager;

    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    // Four bytes a pixel, matching the Format_RGB32 or Format_ARGB32 rows that write() guarantees.
    info.input_components = 4;
    // 0xAARRGGBB in memory: blue, green, red, then alpha or unused on a
    // little-endian machine.
    info.in_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    info.optimize_coding = TRUE;
    jpeg_simple_progression(&info);
    info.density_unit = 1; // dots per inch
    // Converts dots per metre to dots per inch, clamped to JFIF's 16-bit field with 1 as the
    // floor. For example, 3780 × 0.0254 = 96.01, which rounds to 96.
    info.X_density = UINT16(qBound(1, qRound(image.dotsPerMeterX() * 0.0254), 65535));
    info.Y_density = UINT16(qBound(1, qRound(image.dotsPerMeterY() * 0.0254), 65535));

    // Markers can only be written after jpeg_start_compress and before the first scanline, so
    // comments and the profile come here.
    jpeg_start_compress(&info, TRUE);
    for (const QByteArray &comment : settings.comments)
        jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET *>(comment.constData()), unsigned(comment.size()));
    if (!settings.profile.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(settings.profile.constData()),
                               unsigned(settings.profile.size()));

    // The start of the rows not yet released.
    const uchar *released = image.constBits();
    constexpr int batch = 16;
    JSAMPROW rows[batch];
    while (info.next_scanline < info.image_height) {
        // Checked between batches, so a stop takes effect after at most one batch of 16 rows.
        if (settings.stop && settings.stop->load(std::memory_order_relaxed)) {
            jpeg_destroy_compress(&info);
            return false;
        }
        const int first = int(info.next_scanline);
        // The last batch may be short. For example, a height of 100 gives six batches of 16 and
        // one of 4.
        const int count = std::min(batch, image.height() - first);
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(image.constScanLine(first + i));
        jpeg_write_scanlines(&info, rows, JDIMENSION(count));
        // The encoder has taken its own copy of the rows it was given.
        const uchar *done = image.constScanLine(0) + qsizetype(info.next_scanline) * image.bytesPerLine();
        // Releases memory only once a megabyte or more has built up since the last release, not
        // after every batch.
        if (settings.releaseRows && done - released >= (1 << 20)) {
            release(released, done);
            released = done;
        }
    }
    // Flushes the remaining output through endOutput before the compressor is destroyed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

// Returns false for a null picture, a null device, a failed conversion, any libjpeg error, or a
// stop.
bool write(QImage image, QIODevice *device, int quality, const std::atomic<bool> *stop)
{
    if (image.isNull() || !device)
        return false;
    // JPEG holds no alpha: an opaque picture's rows are read as they are.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    Settings settings;
    settings.quality = std::clamp(quality, 0, 100);
    for (const QString &key : image.textKeys())
        settings.comments.append((key + QStringLiteral(": ") + image.text(key)).toUtf8().left(65533));
    if (image.colorSpace().isValid())
        settings.profile = image.colorSpace().iccProfile();
    // What another QImage still shares must stay intact.
    settings.releaseRows = image.isDetached();
    settings.stop = stop;
    return encode(image, device, settings);
}

} // namespace JpegWriter
