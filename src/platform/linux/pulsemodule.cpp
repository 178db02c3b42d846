/*
 * Chooses the sound backend: it looks up the factory symbol of tavlo-pulse.so in the given
 * folders, or in Modules::folders() when none are given, and returns what that factory creates.
 * When the module can't be resolved it logs a warning and returns NoSoundServer, which answers
 * every read and query with Audio::notRunning, reports no property, and calls done at once with
 * notRunning for writes and combined devices.
 */
#include "pulsemodule.h"

#include "modules.h"
#include "platform/logging.h"

namespace {

class NoSoundServer : public AudioHardware
{
public:
    OSStatus getPropertyDataSize(AudioObjectID, const AudioPropertyAddress &, uint32_t *) override
    {
        return Audio::notRunning;
    }
    OSStatus getPropertyData(AudioObjectID, const AudioPropertyAddress &, uint32_t *, void *) override
    {
        return Audio::notRunning;
    }
    OSStatus getPropertyString(AudioObjectID, const AudioPropertyAddress &, std::optional<QString> *) override
    {
        return Audio::notRunning;
    }
    void setPropertyData(AudioObjectID, const AudioPropertyAddress &, uint32_t, const void *, Done done) override
    {
        done(Audio::notRunning);
    }
    OSStatus isPropertySettable(AudioObjectID, const AudioPropertyAddress &, bool *) override
    {
        return Audio::notRunning;
    }
    bool hasProperty(AudioObjectID, const AudioPropertyAddress &) override { return false; }
    void createAggregateDevice(const QVariantMap &, Created done) override { done(Audio::notRunning, 0); }
    void destroyAggregateDevice(AudioObjectID, Done done) override { done(Audio::notRunning); }
};

} // namespace

std::unique_ptr<AudioHardware> loadPulseAudio(const QStringList &moduleFolders)
{
    const QStringList folders = moduleFolders.isEmpty() ? Modules::folders() : moduleFolders;
    // The factory hands back a raw pointer; the unique_ptr takes ownership of it.
    if (auto create = reinterpret_cast<PulseAudioFactory>(
            Modules::resolve(QStringLiteral("tavlo-pulse"), TAVLO_PULSE_FACTORY_SYMBOL, folders)))
        return std::unique_ptr<AudioHardware>(create());
    qCWarning(lcSound) << "the sound module tavlo-pulse.so could not be loaded from" << folders << "- no sound devices";
    return std::make_unique<NoSoundServer>();
}
