// One start of Tavlo as far as the instance lock goes, for the race test:
// prints "ready", waits for a shared lock on the barrier file argv[2] (the
// test holds it exclusively, so that every start is let go at once), then
// claims the instance at argv[1]. Prints "first" or "second"; the first then
// prints "toggle" for every request it receives and ends when its stdin
// closes.
#include "tray/singleinstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const int barrier = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    std::puts("ready");
    std::fflush(stdout);
    if (barrier < 0 || ::flock(barrier, LOCK_SH) != 0)
        return 2;
    if (!instance.claim()) {
        std::puts("second");
        return 0;
    }
    std::puts("first");
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::toggleRequested, [] {
        std::puts("toggle");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
            app.quit();
    });
    return app.exec();
}
