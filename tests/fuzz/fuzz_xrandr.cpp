// XRandR answers: the screen resources, output infos, CRTC gamma sizes and
// gamma ramps an X server replies with, as decoded for the screen list and
// software dimming. The reply functions of xcb are replaced here by ones
// that answer from the input. Each reply is whole, as xcb hands it over
// (its length covers the counts in it), but replies may disagree with each
// other, as they do when the screens change between two round trips.
#include "fuzzsupport.h"
#include "platform/linux/x11screens.h"

#include <cstring>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

Fuzz::Reader *input = nullptr;
xcb_screen_t screen{};
xcb_connection_t *const connection = reinterpret_cast<xcb_connection_t *>(&screen);

// A reply of type T followed by `extra` bytes, with xcb's length field.
template <typename T>
T *reply(size_t extra)
{
    extra = (extra + 3) / 4 * 4;
    auto *r = static_cast<T *>(calloc(1, sizeof(T) + extra));
    r->response_type = 1; // a reply
    r->length = uint32_t((sizeof(T) - 32 + extra) / 4);
    return r;
}

bool answers()
{
    return input->u8() != 0xFF;
}

} // namespace

extern "C" {

const xcb_setup_t *xcb_get_setup(xcb_connection_t *)
{
    static xcb_setup_t setup{};
    return &setup;
}

xcb_screen_iterator_t xcb_setup_roots_iterator(const xcb_setup_t *)
{
    screen.root = 1;
    return {&screen, 1, 0};
}

xcb_generic_error_t *xcb_request_check(xcb_connection_t *, xcb_void_cookie_t)
{
    if (input && input->u8() == 0xFF) {
        auto *error = static_cast<xcb_generic_error_t *>(calloc(1, sizeof(xcb_generic_error_t)));
        error->error_code = 8;
        return error;
    }
    return nullptr;
}

int xcb_flush(xcb_connection_t *)
{
    return 1;
}

xcb_randr_get_screen_resources_current_cookie_t xcb_randr_get_screen_resources_current(xcb_connection_t *,
                                                                                       xcb_window_t)
{
    return {1};
}

xcb_randr_get_screen_resources_current_reply_t *
xcb_randr_get_screen_resources_current_reply(xcb_connection_t *, xcb_randr_get_screen_resources_current_cookie_t,
                                             xcb_generic_error_t **)
{
    if (!answers())
        return nullptr;
    const uint16_t outputs = input->u8() % 16;
    auto *r = reply<xcb_randr_get_screen_resources_current_reply_t>(outputs * 4u);
    r->num_outputs = outputs;
    r->config_timestamp = input->u32();
    auto *ids = reinterpret_cast<xcb_randr_output_t *>(r + 1);
    for (uint16_t i = 0; i < outputs; ++i)
        ids[i] = input->u8();
    return r;
}

xcb_randr_get_output_info_cookie_t xcb_randr_get_output_info(xcb_connection_t *, xcb_randr_output_t, xcb_timestamp_t)
{
    return {2};
}

xcb_randr_get_output_info_reply_t *xcb_randr_get_output_info_reply(xcb_connection_t *,
                                                                   xcb_randr_get_output_info_cookie_t,
                                                                   xcb_generic_error_t **)
{
    if (!answers())
        return nullptr;
    const uint16_t crtcs = input->u8() % 4;
    const uint16_t modes = input->u8() % 4;
    const uint16_t clones = input->u8() % 4;
    const QByteArray name = input->text();
    auto *r = reply<xcb_randr_get_output_info_reply_t>(4u * (crtcs + modes + clones) + size_t(name.size()));
    r->crtc = input->u8();
    r->num_crtcs = crtcs;
    r->num_modes = modes;
    r->num_clones = clones;
    r->name_len = uint16_t(name.size());
    memcpy(xcb_randr_get_output_info_name(r), name.constData(), size_t(name.size()));
    return r;
}

xcb_randr_get_crtc_gamma_size_cookie_t xcb_randr_get_crtc_gamma_size(xcb_connection_t *, xcb_randr_crtc_t)
{
    return {3};
}

xcb_randr_get_crtc_gamma_size_reply_t *xcb_randr_get_crtc_gamma_size_reply(xcb_connection_t *,
                                                                           xcb_randr_get_crtc_gamma_size_cookie_t,
                                                                           xcb_generic_error_t **)
{
    if (!answers())
        return nullptr;
    auto *r = reply<xcb_randr_get_crtc_gamma_size_reply_t>(0);
    r->size = input->u16() % 4097;
    return r;
}

xcb_randr_get_crtc_gamma_cookie_t xcb_randr_get_crtc_gamma(xcb_connection_t *, xcb_randr_crtc_t)
{
    return {4};
}

xcb_randr_get_crtc_gamma_reply_t *xcb_randr_get_crtc_gamma_reply(xcb_connection_t *, xcb_randr_get_crtc_gamma_cookie_t,
                                                                 xcb_generic_error_t **)
{
    if (!answers())
        return nullptr;
    const uint16_t size = input->u16() % 4097;
    auto *r = reply<xcb_randr_get_crtc_gamma_reply_t>(6u * size);
    r->size = size;
    const QByteArray ramp = input->raw(6u * size);
    memcpy(r + 1, ramp.constData(), size_t(ramp.size()));
    return r;
}

// What Tavlo sends: every entry of the three ramps is read, so that a ramp
// shorter than it says shows up.
static uint32_t sink;

static void consume(uint16_t size, const uint16_t *red, const uint16_t *green, const uint16_t *blue)
{
    for (uint16_t i = 0; i < size; ++i)
        sink += red[i] + green[i] + blue[i];
}

xcb_void_cookie_t xcb_randr_set_crtc_gamma_checked(xcb_connection_t *, xcb_randr_crtc_t, uint16_t size,
                                                   const uint16_t *red, const uint16_t *green, const uint16_t *blue)
{
    consume(size, red, green, blue);
    return {5};
}

xcb_void_cookie_t xcb_randr_set_crtc_gamma(xcb_connection_t *, xcb_randr_crtc_t, uint16_t size, const uint16_t *red,
                                           const uint16_t *green, const uint16_t *blue)
{
    consume(size, red, green, blue);
    return {6};
}

} // extern "C"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeGuiApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Reader reader(data, size);
    input = &reader;
    {
        X11Screens screens(connection);
        screens.screens();
        while (!reader.atEnd()) {
            const uint32_t display = reader.u8();
            screens.isBuiltin(display);
            const float min = float(reader.u8()) / 255.0f;
            const float max = float(reader.u8()) / 255.0f;
            screens.setTransferByFormula(display, min, max, 1.0f + float(reader.u8() % 4) / 2.0f);
        }
        input = nullptr; // the restore at the end sends, it reads nothing
    }
    return 0;
}
