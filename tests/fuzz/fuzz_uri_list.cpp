// Clipboard URI lists: text/uri-list, the file managers' copied-files list
// and plain text as another program offers them, pasted and dropped into
// the pocket. The input is the three formats, separated by NUL bytes.
#include "fuzzsupport.h"
#include "platform/sim/simmachine.h"
#include "pocket/filepocket.h"
#include "pocket/itemprovider.h"

#include <QMimeData>
#include <QThreadPool>
#include <unistd.h>

namespace {

SimMachine *machine = nullptr;
FilePocket *pocket = nullptr;

const QString formats[] = {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files"),
                           QStringLiteral("text/plain")};

// Files of this machine and web pages only, and never more than fit.
void checkItems()
{
    const QList<QUrl> items = pocket->items();
    Fuzz::check(items.size() <= FilePocket::capacity, "more items than the pocket holds");
    for (const QUrl &url : items) {
        const QString scheme = url.scheme().toLower();
        const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
        const bool file = url.isLocalFile() && !url.toLocalFile().isEmpty()
                          && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
        Fuzz::check(url.isValid() && (web || file), "an item that is neither a file nor a web page");
    }
    pocket->clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeGuiApp(argc, argv);
    machine = new SimMachine;
    pocket = new FilePocket(machine->clip, machine->fileDesk, machine->work, machine->manualClock, ::getuid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = Fuzz::fields(Fuzz::bytes(data, size));
    auto *mime = new QMimeData;
    QVariantMap dropped;
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(formats)); ++i) {
        mime->setData(formats[i], parts[i]);
        dropped.insert(formats[i], parts[i]);
    }

    machine->clip.setMimeData(mime);
    pocket->pasteFromClipboard();
    pocket->intakePool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    checkItems();

    pocket->acceptMimeData(dropped);
    pocket->intakePool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    checkItems();
    return 0;
}
