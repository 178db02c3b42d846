#pragma once

#include "platform/audiohardware.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

// Volume writes to output devices, sent without waiting for the server: one
// in flight per device, and the latest value waits behind it, replacing any
// older one. A value goes to the first element that is settable and takes it.
class VolumeWrites : public QObject
{
public:
    explicit VolumeWrites(AudioHardware &hw, QObject *parent = nullptr);

    void write(AudioObjectID device, float value);
    bool isBusy(AudioObjectID device) const { return m_slots.value(device).busy; }

private:
    struct Slot
    {
        bool busy = false;
        std::optional<float> pending;
    };

    void startNext(AudioObjectID device);
    void attempt(AudioObjectID device, float value, const QList<uint32_t> &elements, qsizetype from);
    void finish(AudioObjectID device);

    AudioHardware &m_hw;
    QHash<AudioObjectID, Slot> m_slots;
};
