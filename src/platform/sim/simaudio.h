#pragma once

#include "platform/audiohardware.h"

#include <QList>
#include <QMap>
#include <functional>

// Simulated audio hardware: devices with output and input streams, volumes
// per element, mute switches and the system object's defaults. Any call can
// be made to fail through `fault`. Writes take effect and answer at once,
// unless answers are held: then they wait, unanswered and not yet in effect,
// like requests on their way to a server, until released.
class SimAudio : public AudioHardware
{
public:
    struct Control
    {
        float value = 1.0f;
        bool readable = true;
        bool settable = true;
    };

    struct Device
    {
        AudioObjectID id = 0;
        std::optional<QString> uid;       // nothing: the read fails
        std::optional<QString> name;      // nothing: the read fails
        bool uidMissing = false;          // the read succeeds without a value
        std::optional<uint32_t> transport; // nothing: the read fails
        QList<uint32_t> outputStreams;    // channels per output stream
        bool streamsUnreadable = false;
        QList<uint32_t> inputStreams;
        QMap<uint32_t, Control> outputVolume; // by element; missing: no such element
        std::optional<Control> inputVolume;   // main element of the input scope
        std::optional<Control> inputMute;
        QVariantMap description;              // for aggregates this made
    };

    enum class Op { GetSize, Get, Set, Settable, Create, Destroy };

    QList<Device> devices;
    AudioObjectID defaultOutput = 0;
    AudioObjectID defaultInput = 0;
    // A non-zero answer fails the call with that status.
    std::function<OSStatus(Op, AudioObjectID, const AudioPropertyAddress &)> fault;
    bool createGivesNoDevice = false; // status 0, device 0

    QList<QVariantMap> created;
    QList<AudioObjectID> destroyed;
    // Every successful write, as (object, selector, scope, element, value).
    struct Write
    {
        AudioObjectID object;
        AudioPropertyAddress address;
        double value;
    };
    QList<Write> writes;
    // Every write, creation and destruction in the order it was sent.
    struct Call
    {
        Op op;
        AudioObjectID object;
        uint32_t selector;
        double value;
    };
    QList<Call> calls;

    bool holdAnswers = false;
    qsizetype heldAnswers() const { return m_held.size(); }
    // Carries out the held requests in order and answers them.
    void releaseAnswers();

    Device &addOutput(const QString &uid, const QString &name, uint32_t transport, uint32_t channels = 2,
                      float volume = 0.5f);
    Device &addInput(const QString &uid, const QString &name, uint32_t transport);
    Device *find(AudioObjectID id);
    Device *findUID(const QString &uid);

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size,
                             void *data) override;
    OSStatus getPropertyString(AudioObjectID object, const AudioPropertyAddress &address,
                               std::optional<QString> *value) override;
    void setPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size,
                         const void *data, Done done) override;
    OSStatus isPropertySettable(AudioObjectID object, const AudioPropertyAddress &address, bool *settable) override;
    bool hasProperty(AudioObjectID object, const AudioPropertyAddress &address) override;
    void createAggregateDevice(const QVariantMap &description, Created done) override;
    void destroyAggregateDevice(AudioObjectID device, Done done) override;

    // Lets the owner say the device list was read afresh.
    void reset() { emit devicesReset(); }

private:
    void answer(std::function<void()> request);
    OSStatus set(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size, const void *data);
    OSStatus create(const QVariantMap &description, AudioObjectID *device);
    OSStatus destroy(AudioObjectID device);
    QList<std::function<void()>> m_held;
    OSStatus failure(Op op, AudioObjectID object, const AudioPropertyAddress &address) const;
    Control *control(AudioObjectID object, const AudioPropertyAddress &address);
    QByteArray streamData(const Device &d, uint32_t scope) const;
    AudioObjectID m_nextID = 100;
};
