// tavlo-decode: decodes one picture from standard input and writes it to
// standard output as a picture frame. Tavlo runs it for every picture that
// comes from outside, so that whatever a decoder library does with a damaged
// file (allocate gigabytes, spin, crash) happens in a process of its own,
// within the limits set here, and ends with it. Once its decoder is loaded
// it can't gain privileges, open a file or a socket, or start a program:
// a picture that takes the decoder over gets no further than its own pipe.
//
// `tavlo-decode --check-sandbox` sets up the same confinement and exits 0
// when it holds (for the tests).
#include "imagetools.h"
#include "pictureframe.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <cstring>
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
    // Nothing this process starts runs with more rights than it has.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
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

// From here on only what decoding needs: reading the picture, writing the
// answer, memory, threads (Qt converts large pictures on several) and time.
// Anything else fails with EPERM instead of ending the process, so that a
// library probing for something optional goes on without it.
bool confine()
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    static const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(readv), SCMP_SYS(pread64), SCMP_SYS(write), SCMP_SYS(writev),
        SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(close),
        SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise), SCMP_SYS(brk),
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq),
        SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity), SCMP_SYS(prctl), SCMP_SYS(getpid), SCMP_SYS(gettid),
        SCMP_SYS(getrandom), SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn), SCMP_SYS(exit),
        SCMP_SYS(exit_group),
        // A thread's event dispatcher wakes itself through these; they make
        // descriptors of nothing but this process.
        SCMP_SYS(eventfd2), SCMP_SYS(pipe2),
    };
    bool ok = true;
    for (int call : allowed)
        ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // Threads, but no new process. clone3 hides its flags from the filter:
    // "not implemented" makes the C library fall back to clone.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                  SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // fstat() of a descriptor, as the C library spells it: never a path.
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                  SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    ok = ok && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(statx), 1,
                                  SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    ok = ok && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return ok;
}

// Counts what the decoder complains about while it reads: libjpeg, for one,
// fills the rest of a file cut short with grey and says so only here.
std::atomic<int> complaints = 0;

void countComplaint(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++complaints;
}

int checkSandbox()
{
    if (!confine() || ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1)
        return 1;
    const bool opens = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC) >= 0;
    const bool connects = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) >= 0;
    const bool starts = ::fork() >= 0;
    return opens || connects || starts ? 1 : 0;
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

int answer(PictureFrame::Status status, const QImage &image = QImage(), uint32_t flags = 0)
{
    const PictureFrame::Header header = PictureFrame::header(status, image, flags);
    if (!writeAll(&header, sizeof header))
        return 1;
    if (status != PictureFrame::Status::Ok)
        return 0;
    // Row by row in the layout a fresh QImage of this format has, whatever
    // padding the decoder left.
    const qint64 row = PictureFrame::bytesPerLine(image.width(), image.format());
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
    if (argc == 2 && std::strcmp(argv[1], "--check-sandbox") == 0)
        return checkSandbox();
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
    // Asking for the size loads the decoder's plugin: the last file opened.
    const QSize size = reader.size();
    if (!confine())
        return answer(PictureFrame::Status::Unreadable);
    if (size.isValid() && qint64(size.width()) * size.height() > pixelLimit)
        return answer(PictureFrame::Status::TooLarge);

    QImage image;
    qInstallMessageHandler(countComplaint);
    const bool read = reader.read(&image);
    qInstallMessageHandler(nullptr);
    if (!read || image.isNull())
        return answer(PictureFrame::Status::Unreadable);
    if (qint64(image.width()) * image.height() > pixelLimit)
        return answer(PictureFrame::Status::TooLarge);
    // Colours arrive as sRGB, so that Tavlo never reads the picture's profile.
    if (!PictureFrame::carry(image))
        return answer(PictureFrame::Status::Unreadable);
    return answer(PictureFrame::Status::Ok, image, complaints > 0 ? PictureFrame::incompleteFlag : 0);
}
