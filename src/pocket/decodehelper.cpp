// tavlo-decode: decodes one picture from standard input and writes it to
// standard output as a picture frame. Tavlo runs it for every picture that
// comes from outside, so that whatever a decoder library does with a damaged
// file (allocate gigabytes, spin, crash) happens in a process of its own,
// within the limits set here, and ends with it.
#include "imagetools.h"
#include "pictureframe.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TAVLO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVLO_ASAN 1
#endif
#endif

#ifdef TAVLO_ASAN
// AddressSanitizer reserves terabytes of address space, so the address-space
// limit can't hold under it; its allocator's own cap does the same job.
extern "C" const char *__asan_default_options()
{
    return "max_allocation_size_mb=1024:allocator_may_return_null=1:detect_leaks=0";
}
#endif

namespace {

using ImageTools::pixelLimit;
constexpr rlim_t cpuSeconds = 30;
// The largest picture held twice (decoded, then turned upright or converted)
// in 64-bit pixels would need 1 GB; 32-bit pictures, the common case, half.
constexpr rlim_t addressSpace = rlim_t(1536) * 1024 * 1024;

void limit(int resource, rlim_t value)
{
    const rlimit bound{value, value};
    ::setrlimit(resource, &bound);
}

void limitResources()
{
    // Never outlive Tavlo.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        ::_exit(1);
    limit(RLIMIT_CPU, cpuSeconds);
    limit(RLIMIT_CORE, 0);
#ifndef TAVLO_ASAN
    limit(RLIMIT_AS, addressSpace);
#endif
}

bool writeAll(const void *data, qint64 size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

int answer(PictureFrame::Status status, const QImage &image = QImage())
{
    QByteArray icc = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    if (icc.size() > qsizetype(PictureFrame::maxIccSize))
        icc.clear();
    const PictureFrame::Header header = PictureFrame::header(status, image, uint32_t(icc.size()));
    if (!writeAll(&header, sizeof header))
        return 1;
    if (status != PictureFrame::Status::Ok)
        return 0;
    if (!writeAll(icc.constData(), icc.size()))
        return 1;
    // Row by row in the layout a fresh QImage of this format has, whatever
    // padding the decoder left.
    const qint64 row = (qint64(image.width()) * image.depth() + 31) / 32 * 4;
    for (int y = 0; y < image.height(); ++y) {
        if (!writeAll(image.constScanLine(y), row))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    limitResources();
    QCoreApplication app(argc, argv);

    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
        return answer(PictureFrame::Status::Unreadable);
    // The content decides the format; the file's extension counts only for
    // formats that have no signature to tell them by.
    QImageReader reader(&input);
    if (!reader.canRead()) {
        static const QRegularExpression plainFormat(QStringLiteral("^[a-z0-9]{1,10}$"));
        if (argc < 2 || !plainFormat.match(QString::fromLatin1(argv[1])).hasMatch())
            return answer(PictureFrame::Status::Unreadable);
        reader.setDevice(&input); // drops the handler that found nothing
        reader.setFormat(argv[1]);
    }
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(pixelLimit * 8 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > pixelLimit)
        return answer(PictureFrame::Status::TooLarge);

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return answer(PictureFrame::Status::Unreadable);
    if (qint64(image.width()) * image.height() > pixelLimit)
        return answer(PictureFrame::Status::TooLarge);
    if (!PictureFrame::carriable(image.format()))
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return answer(PictureFrame::Status::Unreadable);
    return answer(PictureFrame::Status::Ok, image);
}
