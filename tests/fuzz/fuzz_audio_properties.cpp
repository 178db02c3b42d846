// Audio property data and the name sort: whatever an audio backend answers
// (statuses, sizes, device lists, stream configurations, texts), read by
// the helpers the Sound models use; then the output list's sort.
#include "fuzzsupport.h"
#include "sound/audiodevices.h"
#include "sound/audioproperties.h"

#include <cstring>

namespace {

// Every answer is the next piece of the input. Like any backend it never
// writes past the caller's buffer; sizes stay below 64 KB.
class Hardware : public AudioHardware
{
public:
    explicit Hardware(Fuzz::Reader &input) : m_in(input) {}

    OSStatus getPropertyDataSize(AudioObjectID, const AudioPropertyAddress &, uint32_t *size) override
    {
        const OSStatus s = status();
        *size = m_in.u16();
        return s;
    }
    OSStatus getPropertyData(AudioObjectID, const AudioPropertyAddress &, uint32_t *size, void *data) override
    {
        const OSStatus s = status();
        const QByteArray bytes = m_in.raw(std::min<uint32_t>(m_in.u16(), *size));
        if (!bytes.isEmpty())
            memcpy(data, bytes.constData(), size_t(bytes.size()));
        *size = uint32_t(bytes.size());
        return s;
    }
    OSStatus getPropertyString(AudioObjectID, const AudioPropertyAddress &, std::optional<QString> *value) override
    {
        const OSStatus s = status();
        if (m_in.u8() & 1)
            *value = QString::fromUtf8(m_in.text());
        else
            value->reset();
        return s;
    }
    void setPropertyData(AudioObjectID, const AudioPropertyAddress &, uint32_t, const void *, Done done) override
    {
        done(status());
    }
    OSStatus isPropertySettable(AudioObjectID, const AudioPropertyAddress &, bool *settable) override
    {
        *settable = m_in.u8() & 1;
        return status();
    }
    bool hasProperty(AudioObjectID, const AudioPropertyAddress &) override { return m_in.u8() & 1; }
    void createAggregateDevice(const QVariantMap &, Created done) override
    {
        const AudioObjectID device = m_in.u32();
        done(status(), device);
    }
    void destroyAggregateDevice(AudioObjectID, Done done) override { done(status()); }

private:
    // Mostly success; now and then a failure code.
    OSStatus status()
    {
        const uint8_t b = m_in.u8();
        return b < 0xF0 ? 0 : OSStatus(b);
    }

    Fuzz::Reader &m_in;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Reader input(data, size);
    Hardware hw(input);

    QList<AudioOutput> outputs = AudioDevices::enumerateOutputs(hw, QStringLiteral("com.tavlo.sync."));
    for (const AudioOutput &output : std::as_const(outputs)) {
        const QList<uint32_t> elements = AudioDevices::volumeElements(hw, output.id);
        Fuzz::check(!elements.isEmpty() && elements.first() == Audio::elementMain, "no main element");
        Fuzz::check(AudioDevices::outputChannels(hw, output.id) >= 0, "a negative channel count");
    }
    AudioDevices::deviceID(hw, QStringLiteral("alsa_output.pci"));
    AudioDevices::builtInOutputID(hw);
    AudioProperties::defaultOutput(hw);
    AudioProperties::settable(hw, 2, AudioProperties::address(Audio::volumeScalar, Audio::scopeOutput));

    // The sort on names straight from the input.
    QList<AudioOutput> named;
    while (!input.atEnd())
        named.append({input.u8(), {}, QString::fromUtf8(input.text()), bool(input.u8() & 1)});
    AudioDevices::sortOutputs(named);
    for (qsizetype i = 1; i < named.size(); ++i) {
        const AudioOutput &a = named[i - 1];
        const AudioOutput &b = named[i];
        Fuzz::check(a.isBuiltIn || !b.isBuiltIn, "a built-in output after another");
        if (a.isBuiltIn == b.isBuiltIn) {
            const QList<uint> x = a.name.normalized(QString::NormalizationForm_C).toUcs4();
            const QList<uint> y = b.name.normalized(QString::NormalizationForm_C).toUcs4();
            Fuzz::check(!std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end()), "names out of order");
        }
    }
    return 0;
}
