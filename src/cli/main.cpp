// tavlo: the command line a user types. A command talks to the running
// Tavlo over the session bus, loading no more than Qt Core and Qt D-Bus; no
// command (or --simulate) starts the tray program itself in this process.
#include "cliclient.h"
#include "commandline.h"

#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The folder of this program, from the kernel: not from argv[0], which the
// caller chose.
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string program(path, size_t(length));
    return program.substr(0, program.rfind('/'));
}

// Beside this program in a build tree; installed, where the helpers live.
int startTray(char *argv[])
{
    const std::string folder = ownFolder();
    const std::string candidates[] = {folder + "/tavlo-tray", folder + "/" TAVLO_TRAY_DIR "/tavlo-tray"};
    for (const std::string &tray : candidates) {
        if (::access(tray.c_str(), X_OK) == 0) {
            ::execv(tray.c_str(), argv);
            std::fprintf(stderr, "tavlo: can't start %s: %s\n", tray.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::fprintf(stderr, "tavlo: the tray program tavlo-tray is missing (looked beside %s and in %s/%s); "
                         "installing Tavlo again brings it back.\n",
                 folder.c_str(), folder.c_str(), TAVLO_TRAY_DIR);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (CommandLine::wantsCommand(arguments))
        return runCommandLine(argc, argv);
    return startTray(argv);
}
