// Images dropped or pasted into the pocket: the bytes another program puts
// on the clipboard as a picture, pasted and staged, then decoded (in the
// decoding helper, as the program does) and converted as Compress and
// Convert do. The input is the picture's bytes.
#include "fuzzsupport.h"
#include "platform/sim/simmachine.h"
#include "pocket/filepocket.h"
#include "pocket/imagetools.h"
#include "pocket/picturedecoder.h"

#include <QMimeData>
#include <QThreadPool>
#include <unistd.h>

namespace {

SimMachine *machine = nullptr;
FilePocket *pocket = nullptr;
QTemporaryDir *output = nullptr;
PictureDecoder *decoder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeGuiApp(argc, argv);
    machine = new SimMachine;
    pocket = new FilePocket(machine->clip, machine->fileDesk, machine->work, machine->manualClock, ::getuid());
    pocket->setDecoder(QStringLiteral(TAVLO_DECODE_HELPER));
    decoder = new PictureDecoder(QStringLiteral(TAVLO_DECODE_HELPER));
    output = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), bytes);
    machine->clip.setMimeData(mime);
    pocket->pasteFromClipboard();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // Pasted picture bytes are staged, as a PNG when they are a picture,
    // else as they came.
    const QList<QUrl> items = pocket->items();
    if (!bytes.isEmpty()) {
        Fuzz::check(items.size() == 1, "a pasted picture that did not arrive");
        Fuzz::check(pocket->isStaged(items.first()), "a pasted picture that was not staged");
    }

    const ImageTools::Loaded loaded = decoder->load(bytes);
    if (loaded.status == ImageTools::LoadStatus::Ok) {
        const auto flat = ImageTools::normalized(loaded.image, true);
        Fuzz::check(flat.has_value(), "a decoded picture that can't be redrawn");
        ImageTools::write(*flat, output->filePath(QStringLiteral("out.jpeg")), "jpeg", 0.78);
        if (const auto alpha = ImageTools::normalized(loaded.image, false))
            ImageTools::write(*alpha, output->filePath(QStringLiteral("out.png")), "png", std::nullopt);
    }
    if (!items.isEmpty())
        decoder->load(items.first().toLocalFile());
    pocket->clear();
    return 0;
}
