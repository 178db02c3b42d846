// EDID: the monitor's name and numbers from the first block of bytes a
// monitor (or the kernel's copy of them) hands over. The input is the EDID.
#include "fuzzsupport.h"
#include "platform/linux/edid.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const auto info = Edid::parse(input);
    const QString name = Edid::displayName(input);
    Fuzz::check(info.has_value() == !name.isEmpty(), "a name without an EDID, or an EDID without a name");
    Fuzz::check(info.has_value() == !Edid::identity(input, QStringLiteral("DP-1")).isEmpty(),
                "an identity without an EDID, or an EDID without one");
    if (!info)
        return 0;
    Fuzz::check(input.size() >= Edid::blockSize, "an EDID shorter than a block");
    for (const QString &text : {info->name, info->serialText, name}) {
        for (const QChar c : text)
            Fuzz::check(c.unicode() >= 0x20 && c.unicode() < 0x7F, "a control or non-ASCII character in a name");
    }
    Fuzz::check(info->name.size() <= 13 && info->serialText.size() <= 13, "a descriptor longer than 13 bytes");
    Fuzz::check(info->vendor.isEmpty() || info->vendor.size() == 3, "a vendor code that is not three letters");
    // Bytes after the first block never change what it says.
    const auto again = Edid::parse(input.left(Edid::blockSize));
    Fuzz::check(again && again->name == info->name && again->serial == info->serial, "the extension blocks counted");
    return 0;
}
