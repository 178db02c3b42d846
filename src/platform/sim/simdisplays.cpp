/*
 * Simulates display hardware: SimMonitor answers byte-level Get and Set requests on one chip
 * address, and SimDisplays keeps Display records and fills the DisplayServices table with lambdas
 * over them. A write checks and parses a request and leaves at most one reply in m_reply, which
 * the next read hands out once. SimMonitor takes m_lock in every public member; SimDisplays takes
 * no lock.
 */
#include "simdisplays.h"

#include <QThread>
#include <algorithm>
#include <cmath>
#include <cerrno>

namespace {

// The shared_ptr keeps the monitor alive while the service is held, even if its Display is
// removed.
class SimAVService : public AVService
{
public:
    explicit SimAVService(std::shared_ptr<SimMonitor> monitor) : monitor(std::move(monitor)) {}
    std::shared_ptr<SimMonitor> monitor;
};

// Both ends are included; when from is past to, it returns seed unchanged.
uint8_t xorOf(uint8_t seed, const QByteArray &bytes, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i <= to; ++i)
        seed ^= uint8_t(bytes[i]);
    return seed;
}

} // namespace

void SimMonitor::takeTime() const
{
    // The delay is copied under the lock and slept on after the lock is released, so getters
    // called meanwhile don't wait out the transfer.
    std::chrono::milliseconds delay;
    {
        QMutexLocker locker(&m_lock);
        delay = m_delay;
    }
    if (delay.count() > 0)
        QThread::msleep(delay.count());
}

int32_t SimMonitor::write(uint32_t chip, uint32_t dataAddress, const uint8_t *buffer, uint32_t length)
{
    takeTime();

    QMutexLocker locker(&m_lock);
    if (m_fault == Fault::Gone)
        return ENXIO;
    if (chip != 0x37)
        return ENXIO;
    // The packet is logged before the format and checksum checks, so writes() also shows
    // malformed, mismatched and refused packets.
    const QByteArray packet(reinterpret_cast<const char *>(buffer), length);
    m_writes.append(char(dataAddress) + packet);
    if (m_fault == Fault::RefuseWrites)
        return EIO;
    // Length byte with its top bit, the request, the checksum. The checksum
    // covers our address and the host's, and nothing else is accepted: a
    // strict monitor ignores a request whose checksum is off.
    if (packet.size() < 3 || (uint8_t(packet[0]) & 0x80) == 0)
        return 0;
    // Example: a Get is 0x82, 0x01, code, checksum, so n is 2 and the size must be 4; n counts the
    // opcode and its arguments.
    const int n = uint8_t(packet[0]) & 0x7F;
    if (packet.size() != n + 2)
        return 0;
    // The checksum is the XOR of every earlier byte, seeded with 0x6E XOR the data address; a
    // mismatch returns before m_reply is touched, so any earlier reply stays readable.
    if (xorOf(0x6E ^ uint8_t(dataAddress), packet, 0, packet.size() - 2) != uint8_t(packet.back())) {
        ++m_ignored;
        return 0;
    }
    const uint8_t opcode = uint8_t(packet[1]);
    if (opcode == 0x01 && n == 2) {
        const uint8_t code = uint8_t(packet[2]);
        // Any other code still gets a full reply, with result 1.
        const bool known = code == 0x10;
        // Bytes 6 and 7 hold the maximum and bytes 8 and 9 the current value, high byte first: 40
        // of 100 gives 0x00 0x64 0x00 0x28.
        QByteArray reply(11, '\0');
        reply[0] = char(0x6E);
        reply[1] = char(0x88);
        reply[2] = 0x02;
        reply[3] = char(m_fault == Fault::ErrorResult || !known ? 0x01 : 0x00);
        reply[4] = char(code);
        reply[5] = 0x00;
        reply[6] = char(m_max >> 8);
        reply[7] = char(m_max & 0xFF);
        reply[8] = char(m_current >> 8);
        reply[9] = char(m_current & 0xFF);
        reply[10] = char(xorOf(0x50, reply, 0, 9));
        if (m_fault == Fault::BadChecksum)
            reply[10] = char(reply[10] ^ 0x5A);
        // This replaces any reply that was never read.
        m_reply = reply;
    } else if (opcode == 0x03 && n == 4 && uint8_t(packet[2]) == 0x10) {
        // Example: 0x01, 0x2C is 300, which a maximum of 100 cuts to 100.
        const uint16_t value = uint16_t(uint8_t(packet[3]) << 8 | uint8_t(packet[4]));
        // A dropped set leaves the current value alone but is still listed in m_sets.
        if (m_dropSets > 0)
            --m_dropSets;
        else
            m_current = std::min(value, m_max);
        m_sets.append(value);
    }
    return 0;
}

int32_t SimMonitor::read(uint32_t chip, uint32_t, uint8_t *buffer, uint32_t length)
{
    takeTime();

    QMutexLocker locker(&m_lock);
    if (m_fault == Fault::Gone || chip != 0x37)
        return ENXIO;
    if (m_fault == Fault::NoReply || m_reply.isEmpty())
        return EIO;
    // A buffer longer than the reply gets trailing zeros.
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = i < uint32_t(m_reply.size()) ? uint8_t(m_reply[i]) : 0;
    m_reply.clear(); // a reply is read once
    return 0;
}

void SimMonitor::setFault(Fault fault)
{
    QMutexLocker locker(&m_lock);
    m_fault = fault;
}

void SimMonitor::setDelay(std::chrono::milliseconds perTransfer)
{
    QMutexLocker locker(&m_lock);
    m_delay = perTransfer;
}

void SimMonitor::setLuminance(uint16_t current, uint16_t max)
{
    QMutexLocker locker(&m_lock);
    m_current = current;
    m_max = max;
}

void SimMonitor::dropSets(int count)
{
    QMutexLocker locker(&m_lock);
    m_dropSets = count;
}

uint16_t SimMonitor::luminance() const
{
    QMutexLocker locker(&m_lock);
    return m_current;
}

QList<QByteArray> SimMonitor::writes() const
{
    QMutexLocker locker(&m_lock);
    return m_writes;
}

int SimMonitor::ignoredRequests() const
{
    QMutexLocker locker(&m_lock);
    return m_ignored;
}

QList<uint16_t> SimMonitor::luminanceSets() const
{
    QMutexLocker locker(&m_lock);
    return m_sets;
}

SimDisplays::SimDisplays()
{
    api.canChange = [this](uint32_t id) {
        const Display *d = find(id);
        return d && d->backlight;
    };
    // A missing or backlight-less display gives -1, a set getStatus is returned as is, and *level
    // is written only on success.
    api.getBrightness = [this](uint32_t id, float *level) -> int32_t {
        const Display *d = find(id);
        if (!d || !d->backlight)
            return -1;
        if (d->getStatus != 0)
            return d->getStatus;
        *level = d->level;
        return 0;
    };
    api.setBrightness = [this](uint32_t id, float level) -> int32_t {
        // Each call is logged before the checks, so failed calls show too.
        setBrightnessCalls.append({id, level});
        Display *d = find(id);
        if (!d || !d->backlight)
            return -1;
        d->level = level;
        return 0;
    };
    // The handle is the display number plus one, so that 0 stays "none".
    api.serviceForDisplay = [this](uint32_t id) -> uint32_t {
        const Display *d = find(id);
        return d && d->monitor ? id + 1 : 0;
    };
    api.avCreate = [this](uint32_t handle) -> std::shared_ptr<AVService> {
        ++avCreateCalls;
        // The call is counted before any check. Handle 0 wraps to the largest uint32_t and finds
        // nothing unless a display has that number.
        const Display *d = find(handle - 1);
        if (!d || !d->monitor || d->serviceFails)
            return nullptr;
        return std::make_shared<SimAVService>(d->monitor);
    };
    // The device path is written even for an unknown handle.
    api.linkProblem = [this](uint32_t handle, QString *device) {
        const Display *d = find(handle - 1);
        *device = QStringLiteral("/dev/i2c-%1").arg(handle - 1);
        return d && d->serviceFails ? d->linkProblem : LinkProblem::Unknown;
    };
    // The service must come from avCreate: the static_cast takes it to be a SimAVService.
    api.avWrite = [](AVService &service, uint32_t chip, uint32_t address, uint8_t *buffer, uint32_t length) {
        return static_cast<SimAVService &>(service).monitor->write(chip, address, buffer, length);
    };
    api.avRead = [](AVService &service, uint32_t chip, uint32_t address, uint8_t *buffer, uint32_t length) {
        return static_cast<SimAVService &>(service).monitor->read(chip, address, buffer, length);
    };
    api.sleep = [](std::chrono::milliseconds ms) { QThread::msleep(ms.count()); };
}

SimDisplays::Display *SimDisplays::find(uint32_t number)
{
    // Returns the first match; a display without a number never matches. The pointer lasts only
    // while displays is unchanged.
    for (Display &d : displays) {
        if (d.number == number)
            return &d;
    }
    return nullptr;
}

QList<ScreenService::Screen> SimDisplays::screens()
{
    QList<Screen> list;
    for (const Display &d : std::as_const(displays))
        list.append({d.number, d.name, d.identity});
    return list;
}

int SimDisplays::screenCount()
{
    // Otherwise it counts numbered displays: the demo's four give 4.
    if (shownScreens)
        return *shownScreens;
    return int(std::count_if(displays.cbegin(), displays.cend(), [](const Display &d) { return d.number.has_value(); }));
}

bool SimDisplays::isBuiltin(uint32_t display)
{
    const Display *d = find(display);
    return d && d->builtin;
}

int32_t SimDisplays::setTransferByFormula(uint32_t display, float min, float max, float gamma)
{
    Display *d = find(display);
    if (!d)
        return -1;
    // A failure leaves the ramp and transferCalls unchanged.
    if (d->transferStatus != 0)
        return d->transferStatus;
    d->transferMin = min;
    d->transferMax = max;
    d->transferGamma = gamma;
    ++d->transferCalls;
    return 0;
}

void SimDisplays::restoreTransfers()
{
    // Every display returns to the identity ramp, while transferCalls keep their totals.
    ++restoreCalls;
    for (Display &d : displays) {
        d.transferMin = 0.0f;
        d.transferMax = 1.0f;
        d.transferGamma = 1.0f;
    }
}

float SimDisplays::Display::transferAt(float x) const
{
    // Example: min 0.1, max 0.9, gamma 2 and x 0.5 give 0.1 + 0.8 × 0.25 = 0.3; an x outside 0 to
    // 1 is clamped first.
    return transferMin + (transferMax - transferMin) * std::pow(std::clamp(x, 0.0f, 1.0f), transferGamma);
}
