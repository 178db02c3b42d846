// The PulseAudio mirror seen through the audio property API: what a sound
// server answers (server, module, sink and source records, then change
// events), read back the way the Sound models read it.
//
// libpulse's request and subscription entry points are replaced here by
// ones that answer at once from the input; the context itself stays a real,
// unconnected libpulse context, so every write is refused by libpulse as
// it would be when the server has gone.
#include "fuzzsupport.h"
#include "platform/linux/pulseaudio.h"
#include "sound/audiodevices.h"
#include "sound/audioproperties.h"

#include <memory>
#include <vector>

namespace {

// The reader of the running input, which every stubbed libpulse call draws its answers from; it
// points at a stack object and is set and cleared within each run.
Fuzz::Reader *input = nullptr;
// The IDs the mirror listed at the start of the current step, refilled before each operation so
// that object() can pick IDs the mirror knows.
std::vector<AudioObjectID> known;

// Callbacks the mirror registers through the stubs below, kept so that the test itself can play
// the server's state change and its subscription events.
pa_context_notify_cb_t stateCallback = nullptr;
void *stateData = nullptr;
pa_context_subscribe_cb_t eventCallback = nullptr;
void *eventData = nullptr;

// Every request answers at once; the operation handed back is never used.
pa_operation *const done = reinterpret_cast<pa_operation *>(&known);

struct Texts
{
    QByteArray name, description, driver, bus, formFactor;
};

struct Record
{
    Texts texts;
    pa_cvolume volume{};
    int mute = 0;
    uint32_t ownerModule = PA_INVALID_INDEX;
    // Each record owns its property list and frees it with pa_proplist_free on scope exit, which
    // comes after the synchronous callback has read it.
    std::unique_ptr<pa_proplist, void (*)(pa_proplist *)> properties{pa_proplist_new(), pa_proplist_free};
};

void read(Record &r)
{
    // Five texts in a fixed order: name, description, driver, bus and form factor.
    r.texts = {input->text(), input->text(), input->text(), input->text(), input->text()};
    // libpulse hands over at most PA_CHANNELS_MAX channels.
    r.volume.channels = uint8_t(input->u8() % (PA_CHANNELS_MAX + 1));
    for (unsigned c = 0; c < r.volume.channels; ++c)
        r.volume.values[c] = input->u32();
    r.mute = input->u8() & 1;
    // A flag byte with its low bit set is followed by the owner module's index; otherwise the
    // record has no owner.
    r.ownerModule = input->u8() & 1 ? input->u32() : PA_INVALID_INDEX;
    // Empty texts are left out of the property list, so a record may carry no bus, form factor or
    // description property at all.
    if (!r.texts.bus.isEmpty())
        pa_proplist_sets(r.properties.get(), PA_PROP_DEVICE_BUS, r.texts.bus.constData());
    if (!r.texts.formFactor.isEmpty())
        pa_proplist_sets(r.properties.get(), PA_PROP_DEVICE_FORM_FACTOR, r.texts.formFactor.constData());
    if (!r.texts.description.isEmpty())
        pa_proplist_sets(r.properties.get(), PA_PROP_DEVICE_DESCRIPTION, r.texts.description.constData());
}

// A text as libpulse hands it over: NUL-terminated, or absent.
const char *cString(const QByteArray &text)
{
    // The pointer stays valid only while the QByteArray lives, that is, until the sending function
    // returns.
    return text.isEmpty() ? nullptr : text.constData();
}

void sendSink(pa_context *c, uint32_t index, pa_sink_info_cb_t cb, void *userdata)
{
    Record r;
    read(r);
    pa_sink_info info{};
    info.index = index;
    info.name = cString(r.texts.name);
    info.description = cString(r.texts.description);
    info.driver = cString(r.texts.driver);
    info.volume = r.volume;
    info.mute = r.mute;
    info.owner_module = r.ownerModule;
    info.proplist = r.properties.get();
    // An eol of 0 marks a real record; every list ends with a separate call carrying a null info
    // and eol 1.
    cb(c, &info, 0, userdata);
}

void sendSource(pa_context *c, uint32_t index, pa_source_info_cb_t cb, void *userdata)
{
    Record r;
    read(r);
    pa_source_info info{};
    info.index = index;
    info.name = cString(r.texts.name);
    info.description = cString(r.texts.description);
    info.driver = cString(r.texts.driver);
    info.volume = r.volume;
    info.mute = r.mute;
    info.owner_module = r.ownerModule;
    info.proplist = r.properties.get();
    // For a source, one more flag byte, after the record, decides whether it is the monitor of a
    // sink and which sink index it names.
    info.monitor_of_sink = input->u8() & 1 ? input->u32() : PA_INVALID_INDEX;
    cb(c, &info, 0, userdata);
}

void sendModule(pa_context *c, uint32_t index, pa_module_info_cb_t cb, void *userdata)
{
    const QByteArray name = input->text();
    pa_module_info info{};
    info.index = index;
    info.name = cString(name);
    cb(c, &info, 0, userdata);
}

} // namespace

extern "C" {

void pa_context_set_state_callback(pa_context *, pa_context_notify_cb_t cb, void *userdata)
{
    stateCallback = cb;
    stateData = userdata;
}

void pa_context_set_subscribe_callback(pa_context *, pa_context_subscribe_cb_t cb, void *userdata)
{
    eventCallback = cb;
    eventData = userdata;
}

// Reports success without connecting; the ready state is delivered later by the test calling the
// stored state callback.
int pa_context_connect(pa_context *, const char *, pa_context_flags_t, const pa_spawn_api *)
{
    return 0;
}

pa_context_state_t pa_context_get_state(const pa_context *)
{
    // Always ready, so whatever the mirror does on a state change runs its requests instead of
    // waiting.
    return PA_CONTEXT_READY;
}

pa_operation *pa_context_subscribe(pa_context *, pa_subscription_mask_t, pa_context_success_cb_t, void *)
{
    return done;
}

void pa_operation_unref(pa_operation *) {}

pa_operation *pa_context_get_server_info(pa_context *c, pa_server_info_cb_t cb, void *userdata)
{
    const QByteArray sink = input->text();
    const QByteArray source = input->text();
    pa_server_info info{};
    info.default_sink_name = cString(sink);
    info.default_source_name = cString(source);
    // A last byte of 0xFF hands over a null info in place of the server record.
    cb(c, input->u8() == 0xFF ? nullptr : &info, userdata);
    return done;
}

pa_operation *pa_context_get_module_info_list(pa_context *c, pa_module_info_cb_t cb, void *userdata)
{
    // Zero to seven modules, each with an index read from the input, then the end of the list.
    for (int n = input->u8() % 8; n > 0; --n)
        sendModule(c, input->u32(), cb, userdata);
    cb(c, nullptr, 1, userdata);
    return done;
}

pa_operation *pa_context_get_module_info(pa_context *c, uint32_t index, pa_module_info_cb_t cb, void *userdata)
{
    // The low bit of a byte decides whether the asked index exists; either way the list end
    // follows.
    if (input->u8() & 1)
        sendModule(c, index, cb, userdata);
    cb(c, nullptr, 1, userdata);
    return done;
}

pa_operation *pa_context_get_sink_info_list(pa_context *c, pa_sink_info_cb_t cb, void *userdata)
{
    for (int n = input->u8() % 8; n > 0; --n)
        sendSink(c, input->u32(), cb, userdata);
    cb(c, nullptr, 1, userdata);
    return done;
}

pa_operation *pa_context_get_sink_info_by_index(pa_context *c, uint32_t index, pa_sink_info_cb_t cb, void *userdata)
{
    if (input->u8() & 1)
        sendSink(c, index, cb, userdata);
    cb(c, nullptr, 1, userdata);
    return done;
}

pa_operation *pa_context_get_source_info_list(pa_context *c, pa_source_info_cb_t cb, void *userdata)
{
    for (int n = input->u8() % 8; n > 0; --n)
        sendSource(c, input->u32(), cb, userdata);
    cb(c, nullptr, 1, userdata);
    return done;
}

pa_operation *pa_context_get_source_info_by_index(pa_context *c, uint32_t index, pa_source_info_cb_t cb,
                                                  void *userdata)
{
    if (input->u8() & 1)
        sendSource(c, index, cb, userdata);
    cb(c, nullptr, 1, userdata);
    return done;
}

} // extern "C"

namespace {

// A pick byte below 0x40 names the system object, one from 0x40 to 0xBF picks a known ID, and
// anything else reads a raw u32. For example, 0x85 with three known IDs gives 133 % 3 = 1, so
// known[1].
AudioObjectID object()
{
    const uint8_t pick = input->u8();
    if (pick < 0x40)
        return Audio::systemObject;
    if (pick < 0xC0 && !known.empty())
        return known[pick % known.size()];
    return input->u32();
}

// A byte below nine picks a listed selector, any other byte reads an arbitrary u32 selector; the
// scope is one of three and the element a single byte.
AudioPropertyAddress address()
{
    static const uint32_t selectors[] = {Audio::devices,      Audio::defaultOutputDevice, Audio::defaultInputDevice,
                                         Audio::streamConfiguration, Audio::deviceUID,    Audio::transportType,
                                         Audio::name,         Audio::volumeScalar,        Audio::mute};
    static const uint32_t scopes[] = {Audio::scopeGlobal, Audio::scopeOutput, Audio::scopeInput};
    const uint8_t s = input->u8();
    const uint32_t selector = s < std::size(selectors) ? selectors[s] : input->u32();
    const uint32_t scope = scopes[input->u8() % std::size(scopes)];
    return {selector, scope, input->u8()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Reader reader(data, size);
    // Set before the state callback is called, because the requests it triggers read their answers
    // from this reader.
    input = &reader;
    known.clear();
    PulseAudio pulse(QStringLiteral("unix:/nonexistent/tavlo-fuzz"));
    // Without a registered state callback, no server answer could ever reach the mirror.
    if (!stateCallback)
        Fuzz::fail("no state callback");
    // The server answers: server, modules, sinks, sources.
    stateCallback(nullptr, stateData);

    while (!reader.atEnd()) {
        // IDs are handed out by the mirror: pick among the ones it lists now.
        known.clear();
        if (const auto ids = AudioDevices::allDeviceIDs(pulse))
            known.assign(ids->begin(), ids->end());
        // One byte per step chooses among the eight operations until the input runs out.
        switch (reader.u8() % 8) {
        case 0:
            if (eventCallback) {
                // The low six bits cover the facility and the event type: 0x21, for example, is
                // the removal of a source.
                const auto type = pa_subscription_event_type_t(reader.u8() & 0x3F);
                eventCallback(nullptr, type, reader.u32(), eventData);
            }
            break;
        case 1: {
            uint32_t bytes = 0;
            pulse.getPropertyDataSize(object(), address(), &bytes);
            break;
        }
        case 2: {
            const AudioObjectID id = object();
            const AudioPropertyAddress a = address();
            // The buffer holds 0 to 255 bytes; its size is kept apart, since the call overwrites
            // bytes with the size it wrote.
            uint32_t bytes = reader.u8();
            const std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
            const uint32_t capacity = bytes;
            if (pulse.getPropertyData(id, a, &bytes, buffer.get()) == 0)
                Fuzz::check(bytes <= capacity, "more bytes than the buffer holds");
            break;
        }
        case 3: {
            std::optional<QString> text;
            pulse.getPropertyString(object(), address(), &text);
            break;
        }
        case 4: {
            bool settable = false;
            const AudioObjectID id = object();
            const AudioPropertyAddress a = address();
            pulse.hasProperty(id, a);
            pulse.isPropertySettable(id, a, &settable);
            break;
        }
        case 5: {
            const AudioObjectID id = object();
            const AudioPropertyAddress a = address();
            const uint32_t value = reader.u32();
            // The flag chooses a data size of 4 or 0, so writes with and without data are both
            // tried.
            pulse.setPropertyData(id, a, reader.u8() & 1 ? 4 : 0, &value, [](OSStatus) {});
            break;
        }
        case 6:
            // Walks every output as the Sound models do, asking each one for its volume elements.
            for (const AudioOutput &output : AudioDevices::enumerateOutputs(pulse, QStringLiteral("com.tavlo.sync.")))
                AudioDevices::volumeElements(pulse, output.id);
            AudioProperties::defaultOutput(pulse);
            break;
        case 7:
            pulse.destroyAggregateDevice(object(), [](OSStatus) {});
            break;
        }
        // Answers reach the mirror's owner as queued calls.
        QCoreApplication::processEvents();
    }
    // Cleared so that no stub keeps a pointer to this run's reader, which ends with the function.
    input = nullptr;
    return 0;
}
