#pragma once

#include "platform/displayservices.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <chrono>

// A monitor on the other end of a simulated I2C channel. It answers Get and
// Set VCP Feature of any control byte by byte, as a real one does, and can
// be told to misbehave. Transfers come from the DDC thread, so it locks.
class SimMonitor
{
public:
    enum class Fault {
        None,
        NoReply,      // reads fail
        BadChecksum,  // replies arrive with a wrong last byte
        ErrorResult,  // replies carry result code 1 ("unsupported")
        RefuseWrites, // writes fail
        Gone,         // unplugged: every transfer fails
    };

    int32_t write(uint32_t chip, uint32_t dataAddress, const uint8_t *buffer, uint32_t length);
    int32_t read(uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length);

    void setFault(Fault fault);
    void setDelay(std::chrono::milliseconds perTransfer);
    void setLuminance(uint16_t current, uint16_t max);
    // The next `count` luminance sets are taken on the bus but not carried
    // out, as by a monitor still waking up.
    void dropSets(int count);
    uint16_t luminance() const;
    // Every packet written, data address first.
    QList<QByteArray> writes() const;
    // The values set through Set VCP Feature of luminance, in order.
    QList<uint16_t> luminanceSets() const;
    // Requests dropped for a wrong checksum.
    int ignoredRequests() const;

private:
    // A transfer takes the set delay, outside the lock.
    void takeTime() const;

    mutable QMutex m_lock;
    Fault m_fault = Fault::None;
    std::chrono::milliseconds m_delay{0};
    uint16_t m_current = 50;
    uint16_t m_max = 100;
    QList<QByteArray> m_writes;
    QList<uint16_t> m_sets;
    int m_ignored = 0;
    int m_dropSets = 0;
    QByteArray m_reply;
};

// Simulated screens with their backlights, I2C links and gamma ramps, and
// the entry-point table over them. Tests may empty any entry of `api`.
class SimDisplays : public ScreenService
{
public:
    struct Display
    {
        std::optional<uint32_t> number;
        QString name;
        QString identity; // the monitor's own, the same on another number
        bool builtin = false;
        bool backlight = false;       // the system dims it itself
        float level = 0.8f;           // backlight level
        int32_t getStatus = 0;        // non-zero: backlight reads fail
        std::shared_ptr<SimMonitor> monitor; // a DDC/CI link
        bool serviceFails = false;    // the link exists but can't be opened
        LinkProblem linkProblem = LinkProblem::Unknown; // why, when it can't
        // The software ramp: transferMin + (transferMax - transferMin) * x^transferGamma.
        float transferMin = 0.0f;
        float transferMax = 1.0f;
        float transferGamma = 1.0f;
        int transferCalls = 0;
        int32_t transferStatus = 0; // non-zero: setting the ramp fails
        // What the ramp makes of the input level x, 0.0 to 1.0.
        float transferAt(float x) const;
    };

    SimDisplays();

    QList<Screen> screens() override;
    int screenCount() override;
    bool isBuiltin(uint32_t display) override;
    int32_t setTransferByFormula(uint32_t display, float min, float max, float gamma) override;
    void restoreTransfers() override;

    Display *find(uint32_t number);

    QList<Display> displays;
    // How many screens the displays show; one each when unset.
    std::optional<int> shownScreens;
    DisplayServices api;
    QList<QPair<uint32_t, float>> setBrightnessCalls;
    int avCreateCalls = 0;
    int restoreCalls = 0;
};
