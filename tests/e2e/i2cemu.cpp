// Puts the simulated DDC/CI monitor behind /dev/i2c-N for a real Tavlo, for
// machines without i2c-stub or CUSE: preloaded, it answers the opens of
// that path and the I2C_RDWR transfers on what they return, and passes
// every other file through.
//
//   TAVLO_I2C_EMU_BUS=5            the bus number it answers for
//   TAVLO_I2C_EMU_LEVEL=37         the monitor's luminance at start (of 100)
//   TAVLO_I2C_EMU_LOG=<file>       each luminance set, one "set N" line
#include "platform/sim/simdisplays.h"

#include <QByteArray>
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
#include <set>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::mutex lock;
std::set<int> fds;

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
    if (FILE *f = std::fopen(path, "a")) {
        for (qsizetype i = before; i < sets.size(); ++i)
            std::fprintf(f, "set %u\n", unsigned(sets[i]));
        std::fclose(f);
    }
}

int transfer(i2c_rdwr_ioctl_data *data)
{
    for (uint32_t i = 0; i < data->nmsgs; ++i) {
        i2c_msg &m = data->msgs[i];
        int32_t status;
        if (m.flags & I2C_M_RD) {
            status = monitor().read(m.addr, 0, m.buf, m.len);
        } else {
            if (m.len < 1)
                return errno = EINVAL, -1;
            // On the bus the data address comes first.
            const qsizetype before = monitor().luminanceSets().size();
            status = monitor().write(m.addr, m.buf[0], m.buf + 1, m.len - 1u);
            logSets(before);
        }
        if (status != 0)
            return errno = status, -1;
    }
    return int(data->nmsgs);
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

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (isEmulated(fd)) {
        if (request == I2C_RDWR)
            return transfer(static_cast<i2c_rdwr_ioctl_data *>(argument));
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
    }
    static const auto real = next<int (*)(int)>("close");
    return real(fd);
}

} // extern "C"
