#pragma once

#include "platform/audiohardware.h"

#include <QMap>
#include <QMutex>
#include <QWaitCondition>
#include <functional>
#include <pulse/pulseaudio.h>

// The audio hardware over a PulseAudio server (or PipeWire's pulse server).
// Sinks are output devices and sources, monitors left out, input devices;
// a device's UID is its name and its name the description. A live mirror of
// the server, kept by one subscription on libpulse's own thread, answers
// every read; writes go to the server and return its status. When the
// server goes away the mirror empties and the backend reconnects.
class PulseAudio : public AudioHardware
{
public:
    // server: a server address ("unix:/run/user/1000/pulse/native"), or
    // empty for the default one.
    explicit PulseAudio(const QString &server = QString());
    ~PulseAudio() override;

    // Waits until the mirror holds the server's state. False on time-out,
    // when a connection attempt fails meanwhile, or at once when none is
    // under way.
    bool waitForSync(int milliseconds);
    bool isSynced() const;

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t *size,
                             void *data) override;
    OSStatus getPropertyString(AudioObjectID object, const AudioPropertyAddress &address,
                               std::optional<QString> *value) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioPropertyAddress &address, uint32_t size,
                             const void *data) override;
    OSStatus isPropertySettable(AudioObjectID object, const AudioPropertyAddress &address, bool *settable) override;
    bool hasProperty(AudioObjectID object, const AudioPropertyAddress &address) override;
    OSStatus createAggregateDevice(const QVariantMap &description, AudioObjectID *device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;

    // Object IDs: the kind in the top bits, the server's index below.
    static constexpr AudioObjectID sinkBit = 0x40000000;
    static constexpr AudioObjectID sourceBit = 0x80000000;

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

    struct Call;

private:
    void connectContext();
    void scheduleReconnect();
    void requestEverything();
    void requestDone();
    void storeDevice(const Device &device);
    void removeDevice(AudioObjectID id);
    std::optional<Device> device(AudioObjectID id) const;
    // Runs a request on the server and waits for its answer; `index` receives
    // the index an index callback answered with.
    OSStatus call(const std::function<pa_operation *(pa_context *, Call *)> &start, uint32_t *index = nullptr);

    static void onState(pa_context *context, void *self);
    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *self);
    static void onSink(pa_context *, const pa_sink_info *info, int eol, void *self);
    static void onSource(pa_context *, const pa_source_info *info, int eol, void *self);
    static void onServer(pa_context *, const pa_server_info *info, void *self);
    static void onModule(pa_context *, const pa_module_info *info, int eol, void *self);

    QString m_server;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_reconnect = nullptr;
    int m_backoffMs = 500;

    // The mirror, under m_lock; m_changed wakes those waiting on it.
    mutable QMutex m_lock;
    QWaitCondition m_changed;
    QMap<AudioObjectID, Device> m_devices;
    QMap<uint32_t, QString> m_modules;
    QString m_defaultSink;
    QString m_defaultSource;
    int m_pendingLists = 0;
    bool m_synced = false;
    bool m_connecting = false;
    int m_failures = 0;
};
