#pragma once

#include "platform/audiohardware.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <pulse/pulseaudio.h>

// The audio hardware over a PulseAudio server (or PipeWire's pulse server).
// Sinks are output devices and sources, monitors left out, input devices.
// A live mirror of the server, kept by one subscription on libpulse's own
// thread, answers every read. Writes are sent without waiting and answered
// on the owner's thread when the server replies. When the server goes away
// the mirror empties and the backend reconnects. Object IDs are handed out
// afresh for every device that appears, so one never names another device
// in a run.
//
// The parts: the connection and requests (pulseaudio.cpp), the mirror
// (pulsemirror.cpp), the properties below (pulseproperties.cpp) and the
// combined sink (pulsecombinesink.cpp).
//
// Each property in PulseAudio's terms:
//   system object
//     devices                 every sink and every source that monitors no
//                             sink, in the order they appeared; until the
//                             mirror holds a server's state, not running
//     default output / input  the server's default sink / source (its name
//                             in the server info); set with
//                             pa_context_set_default_sink / _source
//   a device
//     UID                     the sink's or source's name, which the server
//                             keeps across restarts ("alsa_output.pci-...")
//     name                    its description (device.description)
//     transport type          from its driver and properties: device.bus,
//                             device.form_factor, a combine driver or a
//                             "combine-" node.group (PipeWire)
//     stream configuration    a sink has one output stream, a source one
//                             input stream, with the channels of its volume
//     volume scalar           the server's volume over PA_VOLUME_NORM, the
//                             percent mixers show (not the amplitude of
//                             pa_sw_volume_to_linear); element 0 is the loudest channel
//                             (pa_cvolume_max), element n channel n. Setting
//                             element 0 scales every channel and keeps the
//                             balance; from silence it sets them all alike
//     mute                    a source's mute (input scope, element 0)
//   aggregate device          a module-combine-sink named by the UID, its
//                             members as slaves; destroyed by unloading its
//                             owner module, and only a combine-sink module
//
// Two locks: libpulse's main-loop lock (held on libpulse's thread while a
// callback runs; it guards the context, the requests in flight, the
// combined sinks being made) and m_lock (the mirror). The order is the
// main-loop lock first, then m_lock: nothing takes the main-loop lock while
// it holds m_lock, or a callback waiting for m_lock would deadlock with it.
class PulseAudio : public AudioHardware
{
public:
    // server: a server address ("unix:/run/user/1000/pulse/native"), or
    // empty for the default one. createLimitMs: how long a combined sink may
    // take to appear before its start counts as failed.
    explicit PulseAudio(const QString &server = QString(), int createLimitMs = 10000);
    ~PulseAudio() override;

    // Waits until the mirror holds the server's state. False on time-out,
    // when a connection attempt fails meanwhile, or at once when none is
    // under way. For tests and benchmarks: the program itself never waits.
    bool waitForSync(int milliseconds);
    bool isSynced() const;
    // Requests sent and not yet answered.
    int requestsInFlight() const;

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size,
                             void *data) override;
    OSStatus getPropertyString(AudioObjectID object, const AudioPropertyAddress &address,
                               std::optional<QString> *value) override;
    void setPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size, const void *data,
                         Done done) override;
    OSStatus isPropertySettable(AudioObjectID object, const AudioPropertyAddress &address, bool *settable) override;
    bool hasProperty(AudioObjectID object, const AudioPropertyAddress &address) override;
    void createAggregateDevice(const QVariantMap &description, Created done) override;
    void destroyAggregateDevice(AudioObjectID device, Done done) override;

    struct Device
    {
        uint32_t index = 0;
        bool isSink = true;
        QString name;
        QString description;
        pa_cvolume volume{};
        bool mute = false;
        uint32_t ownerModule = PA_INVALID_INDEX;
        uint32_t transport = 0;
    };

    // The transport code for a device's driver and properties; for the tests.
    static uint32_t transportFor(const QString &driver, const QString &name, pa_proplist *properties);
    // A server volume as a level: whole percents as set by any mixer read
    // back as that percent; for the tests.
    static float scalarOf(pa_volume_t volume);
    // Puts a device into the mirror as the server's answer would, a server
    // having answered; for tests.
    void injectDevice(const Device &device);

    struct Request;
    struct Creation;

private:
    using Answer = std::function<void(OSStatus status, uint32_t index)>;

    void connectContext();
    void scheduleReconnect();
    void requestEverything();
    void requestDone();
    void storeDevice(const Device &device);
    void removeDevice(bool isSink, uint32_t index);
    void sinkStored(const Device &device, AudioObjectID id);
    std::optional<Device> device(AudioObjectID id) const;
    // Sends a request; `answer` runs on libpulse's thread with its reply, or
    // with a failure when the connection ends first. Loop lock held.
    void send(const std::function<pa_operation *(pa_context *, void *)> &start, Answer answer);
    void finishRequest(quint64 serial, OSStatus status, uint32_t index);
    void failEverything();
    // Runs `f` on the owner's thread, unless this backend is closing.
    void post(std::function<void()> f);
    void finishCreation(const QString &uid, OSStatus status, AudioObjectID device);
    void unloadModule(uint32_t module);
    void resync(const Device &device);

    static void onState(pa_context *context, void *self);
    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *self);
    static void onSink(pa_context *, const pa_sink_info *info, int eol, void *self);
    static void onSource(pa_context *, const pa_source_info *info, int eol, void *self);
    static void onServer(pa_context *, const pa_server_info *info, void *self);
    static void onModule(pa_context *, const pa_module_info *info, int eol, void *self);
    static void onSuccess(pa_context *context, int success, void *request);
    static void onIndex(pa_context *context, uint32_t index, void *request);

    QString m_server;
    int m_createLimitMs;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_reconnect = nullptr;
    int m_backoffMs = 500;

    // Requests in flight and combined sinks being made; libpulse's thread,
    // or its lock held.
    std::map<quint64, std::unique_ptr<Request>> m_requests;
    quint64 m_nextRequest = 1;
    QMap<QString, std::shared_ptr<Creation>> m_creations;
    // Combined sinks of ours that came too late: unloaded when they appear.
    QSet<QString> m_abandoned;
    std::atomic<bool> m_closing = false;

    // The mirror, under m_lock (taken after the main-loop lock, never
    // before); m_changed wakes those waiting on it.
    mutable QMutex m_lock;
    QWaitCondition m_changed;
    QMap<AudioObjectID, Device> m_devices;
    QHash<quint64, AudioObjectID> m_ids; // (kind, server index) to object ID
    AudioObjectID m_nextID = 0x100;
    QMap<uint32_t, QString> m_modules;
    QString m_defaultSink;
    QString m_defaultSource;
    int m_pendingLists = 0;
    bool m_synced = false;
    bool m_connecting = false;
    int m_failures = 0;
    int m_inFlight = 0;
};
