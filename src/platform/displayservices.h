#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// A display link's I2C-capable service, as made by DisplayServices::avCreate.
// Kept for the life of the process once made.
class AVService
{
public:
    virtual ~AVService() = default;
};

// Why a display's link could not be opened.
enum class LinkProblem {
    Unknown,  // no reason known (or none)
    NoDriver, // the system offers no device for the link (Linux: i2c-dev not loaded)
    NoAccess, // the device is there, but this user may not open it
};

// The brightness entry points of the display subsystem. Each is optional: an
// empty one is a capability this machine does not have, and every caller
// carries on without it. Status results are 0 for success.
struct DisplayServices
{
    std::function<int32_t(uint32_t display, float level)> setBrightness;
    std::function<int32_t(uint32_t display, float *level)> getBrightness;
    std::function<bool(uint32_t display)> canChange;
    // A non-zero handle names the display's audio/video service; 0 is none.
    std::function<uint32_t(uint32_t display)> serviceForDisplay;
    std::function<std::shared_ptr<AVService>(uint32_t handle)> avCreate;
    std::function<int32_t(AVService &service, uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length)>
        avWrite;
    std::function<int32_t(AVService &service, uint32_t chip, uint32_t dataAddress, uint8_t *buffer, uint32_t length)>
        avRead;
    // After avCreate gave nothing: why, and the device's name ("/dev/i2c-5").
    std::function<LinkProblem(uint32_t handle, QString *device)> linkProblem;
    // How the DDC/CI exchanges wait between transfers; blocks the calling thread.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// The connected screens, in the platform's order.
class ScreenService
{
public:
    struct Screen
    {
        std::optional<uint32_t> number; // screens without one are skipped
        QString name;
        // The monitor, the same on any port and from one start to the next
        // as far as it tells (its EDID); empty when nothing tells it.
        QString identity = {};
    };

    virtual ~ScreenService() = default;
    virtual QList<Screen> screens() = 0;
    // How many screens the last listing found. Fewer than its rows when one
    // screen may be listed twice, under two names that can't be told apart.
    virtual int screenCount() = 0;
    virtual bool isBuiltin(uint32_t display) = 0;
    // Sets a linear transfer ramp from min to max with the given gamma on each
    // of red, green and blue; 0 for success.
    virtual int32_t setTransferByFormula(uint32_t display, float min, float max, float gamma) = 0;
    // Puts back every transfer ramp changed by this process.
    virtual void restoreTransfers() = 0;
};
