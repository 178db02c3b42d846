// The single-instance socket: whatever a peer sends to the running Tavlo.
// Only the exact request toggles the panel. The input is what the peer
// sends before it hangs up.
#include "fuzzsupport.h"
#include "tray/singleinstance.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

QTemporaryDir *folder = nullptr;
int toggles = 0;

sockaddr_un address()
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(folder->filePath(QStringLiteral("tavlo.socket")));
    memcpy(a.sun_path, path.constData(), size_t(std::min<qsizetype>(path.size(), sizeof(a.sun_path) - 1)));
    return a;
}

void send(const char *data, size_t size)
{
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = address();
    if (peer < 0 || ::connect(peer, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0)
        Fuzz::fail("the running instance can't be reached");
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(peer, data + sent, size - sent);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    folder = new QTemporaryDir;
    auto *instance = new SingleInstance(folder->filePath(QStringLiteral("tavlo.socket")));
    if (!instance->claim())
        Fuzz::fail("another instance holds the fuzz socket");
    QObject::connect(instance, &SingleInstance::toggleRequested, [] { ++toggles; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char request[] = "toggle\n";
    const int before = toggles;
    send(reinterpret_cast<const char *>(data), size);
    // A real request after it: once that one is heard, so was the input.
    send(request, sizeof(request) - 1);
    const bool isRequest = size == sizeof(request) - 1 && memcmp(data, request, size) == 0;
    const int expected = before + (isRequest ? 2 : 1);
    QDeadlineTimer deadline(5000);
    while (toggles < expected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Fuzz::check(toggles == expected, isRequest ? "the request was not heard" : "a toggle from something else");
    return 0;
}
