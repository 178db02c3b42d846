#include "ddc.h"

#include "platform/displayservices.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace DDC {

uint8_t checksum(uint8_t seed, const QByteArray &data, qsizetype end)
{
    uint8_t sum = seed;
    for (qsizetype i = 0; i <= end && i < data.size(); ++i)
        sum ^= uint8_t(data[i]);
    return sum;
}

QByteArray packet(const QByteArray &request)
{
    const auto n = uint8_t(request.size());
    QByteArray bytes;
    bytes.append(char(0x80 | (n + 1)));
    bytes.append(char(n));
    bytes.append(request);
    // DDC/CI: the checksum covers the display's address and ours, whatever
    // the request's length; a monitor that checks it ignores anything else.
    bytes.append(char(checksum(requestSeed, bytes, bytes.size() - 1)));
    return bytes;
}

namespace {

void pause(const DisplayServices &api, std::chrono::milliseconds ms)
{
    if (api.sleep)
        api.sleep(ms);
}

bool replyValid(const QByteArray &reply)
{
    return reply.size() >= 2 && checksum(0x50, reply, reply.size() - 2) == uint8_t(reply.back());
}

} // namespace

bool communicate(const DisplayServices &api, AVService &service, const QByteArray &send, QByteArray &reply,
                 int retries, int writeCycles)
{
    QByteArray bytes = packet(send);
    for (int attempt = 0; attempt <= retries; ++attempt) {
        std::optional<int32_t> lastWrite;
        for (int cycle = 0; cycle < std::max(writeCycles, 1); ++cycle) {
            pause(api, 10ms);
            lastWrite.reset();
            if (api.avWrite)
                lastWrite = api.avWrite(service, chipAddress, writeAddress, reinterpret_cast<uint8_t *>(bytes.data()),
                                        uint32_t(bytes.size()));
        }
        if (reply.isEmpty()) {
            if (lastWrite == 0)
                return true;
        } else {
            pause(api, 50ms);
            if (api.avRead) {
                const int32_t status = api.avRead(service, chipAddress, readAddress,
                                                  reinterpret_cast<uint8_t *>(reply.data()), uint32_t(reply.size()));
                if (status == 0 && replyValid(reply))
                    return true;
            }
        }
        pause(api, 20ms);
    }
    return false;
}

std::optional<Reading> read(const DisplayServices &api, AVService &service, uint8_t command)
{
    QByteArray reply(11, '\0');
    if (!communicate(api, service, QByteArray(1, char(command)), reply, 4, 2))
        return std::nullopt;
    // Only the checksum is checked: opcode, result and code are taken on trust.
    const auto at = [&reply](int i) { return uint16_t(uint8_t(reply[i])); };
    return Reading{uint16_t(at(8) << 8 | at(9)), uint16_t(at(6) << 8 | at(7))};
}

bool write(const DisplayServices &api, AVService &service, uint8_t command, uint16_t value)
{
    QByteArray none;
    const char request[] = {char(command), char(value >> 8), char(value & 0xFF)};
    // Written once: a second copy of the packet doubled the traffic and
    // sent every level twice. A transfer that fails is tried again here; one
    // the monitor took without acting on it shows only in a read, which the
    // queue makes before sending it again.
    return communicate(api, service, QByteArray(request, 3), none, 4, 1);
}

} // namespace DDC
