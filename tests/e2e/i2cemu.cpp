// Puts the simulated DDC/CI monitor behind /dev/i2c-N for a real Tavlo, for
// machines without i2c-stub or CUSE: preloaded, it answers the opens of
// that path and the I2C_RDWR transfers on what they return, and passes
// every other file through. Besides combined transfers it takes the
// address-then-read/write style of other DDC/CI programs (ddcutil), and can
// show an EDID at 0x50, which those need before they talk to a monitor.
//
//   TAVLO_I2C_EMU_BUS=5            the bus number it answers for
//   TAVLO_I2C_EMU_LEVEL=37         the monitor's luminance at start (of 100)
//   TAVLO_I2C_EMU_LOG=<file>       each luminance set, one "set N" line
//   TAVLO_I2C_EMU_STAMP=1          ... as "set N T", T the wall clock in
//                                  seconds when it arrived (for benchmarks)
//   TAVLO_I2C_EMU_EDID=<file>      the EDID answered at 0x50
#include "platform/sim/simdisplays.h"

#include <QByteArray>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <mutex>
#include <optional>
#include <set>
#include <map>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::mutex lock;
std::set<int> fds;
std::atomic<int> openCount{0};
std::map<int, uint16_t> chips; // the address an I2C_SLAVE ioctl chose, by fd

const QByteArray &edid()
{
    static const QByteArray bytes = [] {
        QByteArray read;
        if (const char *path = std::getenv("TAVLO_I2C_EMU_EDID")) {
            if (FILE *f = std::fopen(path, "rb")) {
                char buffer[512];
                const size_t n = std::fread(buffer, 1, sizeof buffer, f);
                read = QByteArray(buffer, qsizetype(n));
                std::fclose(f);
            }
        }
        return read;
    }();
    return bytes;
}
uint8_t edidOffset = 0;

SimMonitor &monitor()
{
    static SimMonitor *m = [] {
        auto *made = new SimMonitor;
        const char *level = std::getenv("TAVLO_I2C_EMU_LEVEL");
        made->setLuminance(uint16_t(level ? std::atoi(level) : 50), 100);
        return made;
    }();
    return *m;
}

bool emulated(const char *path)
{
    const char *bus = std::getenv("TAVLO_I2C_EMU_BUS");
    if (!bus || !path)
        return false;
    // Tavlo joins its root "/" and "/dev/...".
    while (path[0] == '/' && path[1] == '/')
        ++path;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "/dev/i2c-%s", bus);
    return std::strcmp(path, wanted) == 0;
}

int openEmulated()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd >= 0) {
        std::lock_guard guard(lock);
        fds.insert(fd);
        openCount = int(fds.size());
    }
    return fd;
}

bool isEmulated(int fd)
{
    std::lock_guard guard(lock);
    return fds.count(fd) != 0;
}

void logSets(qsizetype before)
{
    const char *path = std::getenv("TAVLO_I2C_EMU_LOG");
    const QList<uint16_t> sets = monitor().luminanceSets();
    if (!path || sets.size() == before)
        return;
    const char *stamp = std::getenv("TAVLO_I2C_EMU_STAMP");
    timeval now{};
    ::gettimeofday(&now, nullptr);
    if (FILE *f = std::fopen(path, "a")) {
        for (qsizetype i = before; i < sets.size(); ++i) {
            if (stamp && *stamp == '1')
                std::fprintf(f, "set %u %ld.%06ld\n", unsigned(sets[i]), long(now.tv_sec), long(now.tv_usec));
            else
                std::fprintf(f, "set %u\n", unsigned(sets[i]));
        }
        std::fclose(f);
    }
}

// One message of a transfer: an errno, or 0.
int32_t message(uint16_t chip, bool reading, uint8_t *buffer, uint32_t length)
{
    if (chip == 0x50) {
        // The EDID's offset is written, then the bytes from there read.
        if (edid().isEmpty())
            return ENXIO;
        if (!reading) {
            edidOffset = length > 0 ? buffer[0] : 0;
            return 0;
        }
        for (uint32_t i = 0; i < length; ++i) {
            const qsizetype at = edidOffset + qsizetype(i);
            buffer[i] = at < edid().size() ? uint8_t(edid()[at]) : 0xFF;
        }
        edidOffset = uint8_t(edidOffset + length);
        return 0;
    }
    if (reading)
        return monitor().read(chip, 0, buffer, length);
    if (length < 1)
        return EINVAL;
    // On the bus the data address comes first.
    const qsizetype before = monitor().luminanceSets().size();
    const int32_t status = monitor().write(chip, buffer[0], buffer + 1, length - 1u);
    logSets(before);
    return status;
}

int transfer(i2c_rdwr_ioctl_data *data)
{
    for (uint32_t i = 0; i < data->nmsgs; ++i) {
        i2c_msg &m = data->msgs[i];
        if (const int32_t status = message(m.addr, m.flags & I2C_M_RD, m.buf, m.len))
            return errno = status, -1;
    }
    return int(data->nmsgs);
}

std::optional<uint16_t> chipOf(int fd)
{
    // Every read and write of the process passes here: most without a lock.
    if (openCount.load(std::memory_order_relaxed) == 0)
        return std::nullopt;
    std::lock_guard guard(lock);
    if (!fds.count(fd))
        return std::nullopt;
    const auto chip = chips.find(fd);
    return chip == chips.end() ? uint16_t(0) : chip->second;
}

bool needsMode(int flags)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    if (emulated(path))
        return openEmulated();
    va_list args;
    va_start(args, flags);
    const mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    if (emulated(path))
        return openEmulated();
    va_list args;
    va_start(args, flags);
    const mode_t mode = needsMode(flags) ? va_arg(args, mode_t) : 0;
    va_end(args);
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

// What glibc's fortified open() calls.
int __open_2(const char *path, int flags)
{
    if (emulated(path))
        return openEmulated();
    static const auto real = next<int (*)(const char *, int)>("__open_2");
    return real(path, flags);
}

int __open64_2(const char *path, int flags)
{
    if (emulated(path))
        return openEmulated();
    static const auto real = next<int (*)(const char *, int)>("__open64_2");
    return real(path, flags);
}

ssize_t read(int fd, void *buffer, size_t length)
{
    if (const std::optional<uint16_t> chip = chipOf(fd)) {
        if (const int32_t status = message(*chip, true, static_cast<uint8_t *>(buffer), uint32_t(length)))
            return errno = status, -1;
        return ssize_t(length);
    }
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    return real(fd, buffer, length);
}

ssize_t write(int fd, const void *buffer, size_t length)
{
    if (const std::optional<uint16_t> chip = chipOf(fd)) {
        QByteArray copy(static_cast<const char *>(buffer), qsizetype(length));
        if (const int32_t status = message(*chip, false, reinterpret_cast<uint8_t *>(copy.data()), uint32_t(length)))
            return errno = status, -1;
        return ssize_t(length);
    }
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    return real(fd, buffer, length);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (isEmulated(fd)) {
        if (request == I2C_RDWR)
            return transfer(static_cast<i2c_rdwr_ioctl_data *>(argument));
        if (request == I2C_SLAVE || request == I2C_SLAVE_FORCE) {
            std::lock_guard guard(lock);
            chips[fd] = uint16_t(reinterpret_cast<uintptr_t>(argument));
            return 0;
        }
        if (request == I2C_FUNCS) {
            *static_cast<unsigned long *>(argument) = I2C_FUNC_I2C;
            return 0;
        }
        return errno = ENOTTY, -1;
    }
    static const auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    return real(fd, request, argument);
}

int close(int fd)
{
    {
        std::lock_guard guard(lock);
        fds.erase(fd);
        chips.erase(fd);
        openCount = int(fds.size());
    }
    static const auto real = next<int (*)(int)>("close");
    return real(fd);
}

} // extern "C"
