/*
 * Tests the DDC/CI exchange against two fakes: Bus, a DisplayServices table whose write, read and
 * sleep entries record every transfer and wait and return scripted results, and SimMonitor,
 * reached through the services of SimDisplays. The checks cover the checksum of outgoing packets,
 * the order of writes, reads and waits in a read and in a set, retry counts and their waits, which
 * replies are taken, and how a missing entry point or a monitor fault changes each outcome.
 */
#include "displays/ddc.h"
#include "platform/sim/simdisplays.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// An entry-point table over scripted transfers, recording what is written
// and how long the exchange sleeps.
struct Bus
{
    // Filled with lambdas that capture this, so a Bus must stay where it was constructed; a copy
    // would still record into the original.
    DisplayServices api;
    QList<QByteArray> writes;
    QList<int> sleeps;
    QList<int32_t> writeResults; // consumed in order; 0 once empty
    QByteArray reply;
    int32_t readResult = 0;
    int reads = 0;

    Bus()
    {
        api.avWrite = [this](AVService &, uint32_t chip, uint32_t address, uint8_t *buf, uint32_t len) {
            // Each write is recorded as chip, address and payload, chip and address cut to one
            // byte each, so tests compare whole transfers.
            writes.append(QByteArray(1, char(chip)) + char(address) + QByteArray(reinterpret_cast<char *>(buf), len));
            return writeResults.isEmpty() ? 0 : writeResults.takeFirst();
        };
        api.avRead = [this](AVService &, uint32_t, uint32_t, uint8_t *buf, uint32_t len) {
            ++reads;
            // Copies no more than len bytes and no more than the reply holds; a shorter reply
            // leaves the rest of buf untouched.
            for (uint32_t i = 0; i < len && i < uint32_t(reply.size()); ++i)
                buf[i] = uint8_t(reply[i]);
            return readResult;
        };
        api.sleep = [this](std::chrono::milliseconds ms) { sleeps.append(int(ms.count())); };
    }
};

// The Bus lambdas ignore the service, so an empty AVService is enough.
struct NoService : AVService
{};

// Each int is cut to a char, so byte values up to 0xFF can be written as plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// An 11-byte reply: fixed leading bytes, the result code, feature 0x10, the maximum and the
// current value each high byte first, and a checksum.
QByteArray getReply(int result, int max, int current, bool goodChecksum = true)
{
    QByteArray r = bytes({0x6E, 0x88, 0x02, result, 0x10, 0x00, max >> 8, max & 0xFF, current >> 8, current & 0xFF, 0});
    // The checksum starts from 0x50 and folds in the first ten bytes by XOR; a bad one differs
    // only in its lowest bit.
    uint8_t sum = 0x50;
    for (int i = 0; i < 10; ++i)
        sum ^= uint8_t(r[i]);
    r[10] = char(goodChecksum ? sum : sum ^ 1);
    return r;
}

int total(const QList<int> &sleeps)
{
    int sum = 0;
    for (int s : sleeps)
        sum += s;
    return sum;
}

} // namespace

class TestDDC : public QObject
{
    Q_OBJECT
private slots:
    void packetsCarryTheStandardChecksum_data();
    void packetsCarryTheStandardChecksum();
    void packetsOfBothRequests();
    void strictMonitorIgnoresAnotherChecksum();
    void readTakesCurrentAndMaxEvenWithErrorResult();
    void badChecksumFailsAllFiveAttempts();
    void secondWriteOfACycleDecides();
    void missingEntryPoints();
    void simulatedMonitorRoundTrip();
};

void TestDDC::packetsCarryTheStandardChecksum_data()
{
    // The checksum is 0x6E XOR 0x51 XOR every packet byte, for every request
    // length (DDC/CI 1.1, figure of the Get VCP Feature request: 0xAC).
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("packet");
    // Traced for the first row: 0x6E ^ 0x51 = 0x3F, ^ 0x82 = 0xBD, ^ 0x01 = 0xBC, ^ 0x10 = 0xAC.
    QTest::newRow("get luminance") << bytes({0x10}) << bytes({0x82, 0x01, 0x10, 0xAC});
    QTest::newRow("get contrast") << bytes({0x12}) << bytes({0x82, 0x01, 0x12, 0xAE});
    QTest::newRow("set luminance 50") << bytes({0x10, 0x00, 0x32}) << bytes({0x84, 0x03, 0x10, 0x00, 0x32, 0x9A});
    QTest::newRow("set luminance 0") << bytes({0x10, 0x00, 0x00}) << bytes({0x84, 0x03, 0x10, 0x00, 0x00, 0xA8});
    QTest::newRow("set 0x1234") << bytes({0x10, 0x12, 0x34}) << bytes({0x84, 0x03, 0x10, 0x12, 0x34, 0x8E});
}

void TestDDC::packetsCarryTheStandardChecksum()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, packet);
    // packet() takes the bare request and returns it with two leading bytes and the checksum
    // added.
    QCOMPARE(DDC::packet(request), packet);
}

void TestDDC::packetsOfBothRequests()
{

    Bus bus;
    NoService svc;
    // A valid reply, so the read succeeds on its first attempt and the set on its first write.
    bus.reply = getReply(0, 100, 50);
    QVERIFY(DDC::read(bus.api, svc, 0x10));
    QVERIFY(DDC::write(bus.api, svc, 0x10, 50));
    // Chip 0x37 and data address 0x51 for every write: a read's request
    // twice, a set once.
    QCOMPARE(bus.writes, (QList<QByteArray>{bytes({0x37, 0x51, 0x82, 0x01, 0x10, 0xAC}),
                                            bytes({0x37, 0x51, 0x82, 0x01, 0x10, 0xAC}),
                                            bytes({0x37, 0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A})}));
    // 10 ms before each write, 50 ms before the read.
    QCOMPARE(bus.sleeps, (QList<int>{10, 10, 50, 10}));
}

void TestDDC::readTakesCurrentAndMaxEvenWithErrorResult()
{
    Bus bus;
    NoService svc;
    // A non-zero result byte, yet the values are taken: 0x0190 is 400 and 0x012C is 300.
    bus.reply = getReply(0x01, 0x0190, 0x012C);
    const auto reading = DDC::read(bus.api, svc, 0x10);
    QVERIFY(reading);
    QCOMPARE(reading->current, uint16_t(300));
    QCOMPARE(reading->max, uint16_t(400));
}

void TestDDC::badChecksumFailsAllFiveAttempts()
{
    Bus bus;
    NoService svc;
    bus.reply = getReply(0, 100, 50, false);
    QCOMPARE(DDC::read(bus.api, svc, 0x10).has_value(), false);
    // Each of five attempts waits 10 ms before each of its two writes, 50 ms before its read and
    // 20 ms after failing: 5 × 90 = 450.
    QCOMPARE(bus.reads, 5);
    QCOMPARE(bus.writes.size(), 10);
    QCOMPARE(total(bus.sleeps), 450);

    Bus failing;
    // A non-zero read status fails each attempt even though the reply itself is valid.
    failing.readResult = 5;
    failing.reply = getReply(0, 100, 50);
    QCOMPARE(DDC::read(failing.api, svc, 0x10).has_value(), false);
    QCOMPARE(failing.reads, 5);
}

void TestDDC::secondWriteOfACycleDecides()
{
    NoService svc;
    const QByteArray set{"\x10\x00\x46", 3};
    QByteArray none;
    Bus firstFails;
    // Only the second write of a cycle decides: the first fails, the second succeeds, and the
    // exchange ends after two writes.
    firstFails.writeResults = {5, 0};
    QVERIFY(DDC::communicate(firstFails.api, svc, set, none, 4, 2));
    QCOMPARE(firstFails.writes.size(), 2);

    Bus secondFails;
    // The second write fails every time: five attempts of two writes, each waiting 10 + 10 + 20
    // ms, so 10 writes and 200 ms.
    secondFails.writeResults = {0, 5, 0, 5, 0, 5, 0, 5, 0, 5};
    QVERIFY(!DDC::communicate(secondFails.api, svc, set, none, 4, 2));
    QCOMPARE(secondFails.writes.size(), 10);
    QCOMPARE(total(secondFails.sleeps), 200);

    // A set is one write an attempt: a failed one is tried again, one that
    // went through is not.
    Bus once;
    // The first write fails, the second succeeds; the third scripted result is never used.
    once.writeResults = {5, 0, 0};
    QVERIFY(DDC::write(once.api, svc, 0x10, 70));
    QCOMPARE(once.writes.size(), 2);
    Bus never;
    // All five attempts fail, each waiting 10 ms before its write and 20 ms after.
    never.writeResults = {5, 5, 5, 5, 5};
    QVERIFY(!DDC::write(never.api, svc, 0x10, 70));
    QCOMPARE(never.writes.size(), 5);
    QCOMPARE(total(never.sleeps), 5 * (10 + 20));
}

void TestDDC::missingEntryPoints()
{
    NoService svc;
    Bus noWrite;
    noWrite.api.avWrite = nullptr;
    // Without avWrite a set cannot succeed.
    QVERIFY(!DDC::write(noWrite.api, svc, 0x10, 1));
    noWrite.reply = getReply(0, 100, 7);
    // A read still reads without its writes.
    QCOMPARE(DDC::read(noWrite.api, svc, 0x10)->current, uint16_t(7));

    Bus noRead;
    // Without avRead every read attempt fails, yet all five still write their two requests, giving
    // 10 writes.
    noRead.api.avRead = nullptr;
    QVERIFY(!DDC::read(noRead.api, svc, 0x10));
    QCOMPARE(noRead.writes.size(), 10);
}

void TestDDC::strictMonitorIgnoresAnotherChecksum()
{
    // A monitor that checks request checksums answers no read whose packet is
    // seeded with its own address alone.
    SimMonitor monitor;
    QByteArray wrong = bytes({0x82, 0x01, 0x10, 0xFD});
    // The write itself is accepted (status 0); the wrong checksum shows only when the read gets no
    // answer.
    QCOMPARE(monitor.write(0x37, 0x51, reinterpret_cast<const uint8_t *>(wrong.constData()), 4), 0);
    uint8_t reply[11] = {};
    QVERIFY(monitor.read(0x37, 0, reply, 11) != 0);
    QCOMPARE(monitor.ignoredRequests(), 1);

    // A packet built by DDC::packet is answered, and the ignored count stays at 1.
    QByteArray right = DDC::packet(bytes({0x10}));
    QCOMPARE(monitor.write(0x37, 0x51, reinterpret_cast<const uint8_t *>(right.constData()), 4), 0);
    QCOMPARE(monitor.read(0x37, 0, reply, 11), 0);
    QCOMPARE(monitor.ignoredRequests(), 1);
}

void TestDDC::simulatedMonitorRoundTrip()
{
    SimDisplays displays;
    SimDisplays::Display d;
    d.number = 7;
    d.monitor = std::make_shared<SimMonitor>();
    d.monitor->setLuminance(30, 100);
    displays.displays.append(d);
    // Emptied so that retries cost no real time.
    displays.api.sleep = [](std::chrono::milliseconds) {};
    auto svc = displays.api.avCreate(displays.api.serviceForDisplay(7));
    QVERIFY(svc);
    QCOMPARE(DDC::read(displays.api, *svc, 0x10)->current, uint16_t(30));
    QVERIFY(DDC::write(displays.api, *svc, 0x10, 64));
    QCOMPARE(DDC::read(displays.api, *svc, 0x10)->current, uint16_t(64));
    QCOMPARE(d.monitor->ignoredRequests(), 0);

    // For each fault, whether a read and a set still succeed: an error result still reads (as
    // above), while no reply or a bad checksum fails reads but not sets.
    const struct {
        SimMonitor::Fault fault;
        bool readOk;
        bool writeOk;
    } faults[] = {
        {SimMonitor::Fault::NoReply, false, true},     {SimMonitor::Fault::BadChecksum, false, true},
        {SimMonitor::Fault::ErrorResult, true, true},  {SimMonitor::Fault::RefuseWrites, false, false},
        {SimMonitor::Fault::Gone, false, false},
    };
    // Faults are applied in turn to the same monitor, each replacing the one before.
    for (const auto &f : faults) {
        d.monitor->setFault(f.fault);
        QCOMPARE(DDC::read(displays.api, *svc, 0x10).has_value(), f.readOk);
        QCOMPARE(DDC::write(displays.api, *svc, 0x10, 10), f.writeOk);
    }
}

QTEST_GUILESS_MAIN(TestDDC)
#include "tst_ddc.moc"
