// Kernel uevent messages: "action@devpath" and NUL-separated KEY=value pairs
// as they come off the netlink socket. The input is one message.
#include "fuzzsupport.h"
#include "platform/linux/ueventmonitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray message = Fuzz::bytes(data, size);
    const bool match = UeventMonitor::matches(message, QByteArrayLiteral("power_supply"));
    // Only a message with a header, and with the field itself, is one of ours.
    if (match)
        Fuzz::check(message.contains('@') && message.contains("SUBSYSTEM=power_supply"),
                    "a message taken for power_supply without saying so");
    return 0;
}
