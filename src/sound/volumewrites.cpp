/*
 * Queues volume writes per output device. write stores the newest value in the device's slot, and
 * startNext sends it when nothing is in flight. attempt walks the device's volume elements until
 * one takes the value, and finish then starts whatever arrived meanwhile.
 */
#include "volumewrites.h"

#include "audiodevices.h"
#include "audioproperties.h"

#include <QPointer>

namespace {
AudioPropertyAddress outputVolume(uint32_t element)
{
    return AudioProperties::address(Audio::volumeScalar, Audio::scopeOutput, element);
}
} // namespace

VolumeWrites::VolumeWrites(AudioHardware &hw, QObject *parent) : QObject(parent), m_hw(hw) {}

void VolumeWrites::write(AudioObjectID device, float value)
{
    // Overwrites any value still waiting. Example: write 0.3, then 0.5 and 0.6 before 0.3 is
    // answered, and 0.3 and 0.6 are sent while 0.5 never is.
    m_slots[device].pending = value;
    startNext(device);
}

void VolumeWrites::startNext(AudioObjectID device)
{
    auto it = m_slots.find(device);
    if (it == m_slots.end())
        return;
    if (it->busy)
        return;
    if (!it->pending) {
        // A slot that is neither busy nor holding a value is dropped, so the hash keeps only
        // devices with work.
        m_slots.erase(it);
        return;
    }
    const float value = *it->pending;
    it->pending.reset();
    it->busy = true;
    attempt(device, value, AudioDevices::volumeElements(m_hw, device), 0);
}

// A refused element passes the value on to the next one, as a write that
// waited for its answer would.
void VolumeWrites::attempt(AudioObjectID device, float value, const QList<uint32_t> &elements, qsizetype from)
{
    for (qsizetype i = from; i < elements.size(); ++i) {
        if (!AudioProperties::settable(m_hw, device, outputVolume(elements[i])))
            continue;
        QPointer<VolumeWrites> self(this);
        AudioProperties::writeF32(m_hw, device, outputVolume(elements[i]), value,
                                  [self, device, value, elements, i](OSStatus status) {
                                      if (!self)
                                          return;
                                      if (status == 0)
                                          self->finish(device);
                                      else
                                          self->attempt(device, value, elements, i + 1);
                                  });
        return;
    }
    // When no element is settable or all refused, the slot is freed all the same.
    finish(device);
}

void VolumeWrites::finish(AudioObjectID device)
{
    m_slots[device].busy = false;
    startNext(device);
}
