// DDC/CI replies: the bytes a monitor answers a Get VCP Feature request with,
// and replies of other lengths through the exchange itself.
#include "displays/ddc.h"
#include "fuzzsupport.h"
#include "platform/displayservices.h"

#include <cstring>

namespace {

class Link : public AVService
{
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The monitor answers each read with the next bytes of the input; once
    // they run out, it stops answering.
    size_t at = 0;
    DisplayServices api;
    api.avWrite = [](AVService &, uint32_t, uint32_t, uint8_t *, uint32_t) -> int32_t { return 0; };
    // A transfer reads all it asks for or fails, as I2C_RDWR does.
    api.avRead = [&](AVService &, uint32_t, uint32_t, uint8_t *buffer, uint32_t length) -> int32_t {
        if (size - at < length)
            return -1;
        memcpy(buffer, data + at, length);
        at += length;
        return 0;
    };
    Link link;
    if (const auto reading = DDC::read(api, link, DDC::luminance))
        Fuzz::check(at >= 11, "a reading made up without a reply");

    // Replies of any length, sized by the next byte.
    if (at < size) {
        QByteArray reply(qsizetype(data[at++] % 40), '\0');
        QByteArray sent(1, char(DDC::luminance));
        DDC::communicate(api, link, sent, reply, 1, 1);
    }
    DDC::write(api, link, DDC::luminance, uint16_t(size));
    return 0;
}
