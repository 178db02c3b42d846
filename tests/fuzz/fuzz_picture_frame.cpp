// What a decoding helper answers, read as Tavlo reads it: the helper decodes
// pictures from outside, so a hostile picture may have taken it over and
// may answer anything. The input is the helper's whole answer.
#include "fuzzsupport.h"
#include "pocket/picturedecoder.h"
#include "pocket/pictureframe.h"

#include <sys/mman.h>
#include <unistd.h>

using namespace std::chrono_literals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = ::memfd_create("answer", MFD_CLOEXEC);
    Fuzz::check(fd >= 0, "no memfd");
    Fuzz::check(::write(fd, data, size) == ssize_t(size) && ::lseek(fd, 0, SEEK_SET) == 0, "memfd not written");
    QSize announced;
    const ImageTools::Loaded loaded = PictureDecoder::readFrame(fd, 1s, [&](QSize size) { announced = size; });
    ::close(fd);
    if (loaded.status != ImageTools::LoadStatus::Ok) {
        Fuzz::check(loaded.image.isNull(), "a picture came with a failure");
        return 0;
    }
    // A picture comes only whole, in a format a frame may carry, within the
    // limits, and only after its size was announced.
    Fuzz::check(!loaded.image.isNull() && loaded.image.size() == announced, "a picture of another size");
    Fuzz::check(PictureFrame::carriable(loaded.image.format()), "a format no frame carries");
    Fuzz::check(qint64(loaded.image.width()) * loaded.image.height() <= ImageTools::pixelLimit, "over the limit");
    Fuzz::check(qint64(sizeof(PictureFrame::Header)) + loaded.image.sizeInBytes() <= qint64(size),
                "more pixels than the answer held");
    return 0;
}
