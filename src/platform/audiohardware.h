#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

// The audio hardware as a set of objects with properties: the system object
// (1) and one object per device. A property is named by its selector, scope
// and element; selectors and scopes are four-character codes.
using AudioObjectID = uint32_t;
using OSStatus = int32_t;

constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8
           | uint32_t(uint8_t(code[3]));
}

namespace Audio {
inline constexpr AudioObjectID systemObject = 1;
inline constexpr uint32_t elementMain = 0;

inline constexpr uint32_t scopeGlobal = fourCC("glob");
inline constexpr uint32_t scopeOutput = fourCC("outp");
inline constexpr uint32_t scopeInput = fourCC("inpt");

inline constexpr uint32_t devices = fourCC("dev#");
inline constexpr uint32_t defaultOutputDevice = fourCC("dOut");
inline constexpr uint32_t defaultInputDevice = fourCC("dIn ");
inline constexpr uint32_t streamConfiguration = fourCC("slay");
inline constexpr uint32_t deviceUID = fourCC("uid ");
inline constexpr uint32_t transportType = fourCC("tran");
inline constexpr uint32_t name = fourCC("lnam");
inline constexpr uint32_t volumeScalar = fourCC("volm");
inline constexpr uint32_t mute = fourCC("mute");

inline constexpr uint32_t transportAggregate = fourCC("grup");
inline constexpr uint32_t transportBuiltIn = fourCC("bltn");
inline constexpr uint32_t transportBluetooth = fourCC("blue");
inline constexpr uint32_t transportUSB = fourCC("usb ");
inline constexpr uint32_t transportVirtual = fourCC("virt");

// Statuses the backends answer with besides the server's own.
inline constexpr OSStatus unknownProperty = fourCC("who?");
inline constexpr OSStatus badObject = fourCC("!obj");
inline constexpr OSStatus badSize = fourCC("!siz");
inline constexpr OSStatus unsupported = fourCC("unop");
// No sound server answers: not even the device list can be read.
inline constexpr OSStatus notRunning = fourCC("stop");

// Keys of an aggregate device's description and of its sub-devices.
inline const QString aggregateName = QStringLiteral("name");
inline const QString aggregateUID = QStringLiteral("uid");
inline const QString aggregatePrivate = QStringLiteral("private");
inline const QString aggregateStacked = QStringLiteral("stacked");
inline const QString aggregateClock = QStringLiteral("clock");
inline const QString aggregateSubDevices = QStringLiteral("subdevices");
inline const QString subDeviceUID = QStringLiteral("uid");
inline const QString subDeviceDrift = QStringLiteral("drift");
} // namespace Audio

struct AudioPropertyAddress
{
    uint32_t selector;
    uint32_t scope;
    uint32_t element;
};

// The stream configuration's data: a count of buffers, then per buffer its
// number of interleaved channels and its byte size, each 32 bits.
struct AudioBufferDescription
{
    uint32_t numberChannels;
    uint32_t dataByteSize;
};

// Reads answer at once. Writes, creations and destructions are sent without
// waiting: their answer comes later through `done`, on this object's thread
// (a backend may answer before the call returns), exactly once.
class AudioHardware : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(OSStatus status)>;
    using Created = std::function<void(OSStatus status, AudioObjectID device)>;

    using QObject::QObject;

    virtual OSStatus getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size) = 0;
    // `size` holds the buffer's size on entry and the bytes written on return.
    virtual OSStatus getPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size,
                                     void *data) = 0;
    // Text properties: success with no value is a missing reference.
    virtual OSStatus getPropertyString(AudioObjectID object, const AudioPropertyAddress &address,
                                       std::optional<QString> *value) = 0;
    virtual void setPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size,
                                 const void *data, Done done) = 0;
    virtual OSStatus isPropertySettable(AudioObjectID object, const AudioPropertyAddress &address, bool *settable) = 0;
    virtual bool hasProperty(AudioObjectID object, const AudioPropertyAddress &address) = 0;
    virtual void createAggregateDevice(const QVariantMap &description, Created done) = 0;
    virtual void destroyAggregateDevice(AudioObjectID device, Done done) = 0;

signals:
    // The device list was read afresh: the sound server came, came back or
    // went away. Object IDs of before may be gone; none names another device.
    void devicesReset();
};

namespace Audio {
// Hands a property's value to the caller's buffer of `*size` bytes. Either
// pointer may be null when there is nothing to copy (an empty list).
inline OSStatus copyOut(const void *bytes, uint32_t length, uint32_t *size, void *data)
{
    if (*size < length)
        return badSize;
    if (length > 0)
        memcpy(data, bytes, length);
    *size = length;
    return 0;
}

// No device has more output channels than this; a configuration that adds up
// to more is junk.
inline constexpr int maxChannels = 256;
} // namespace Audio
