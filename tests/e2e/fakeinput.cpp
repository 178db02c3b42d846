// Pointer and keys for a KWin Wayland session through KWin's fake-input
// protocol, which reaches Wayland clients and XWayland alike (XTEST reaches
// XWayland only). KWin offers it to anyone when started with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1.
//   fakeinput move X Y | click BUTTON | key CODE | pause MS ...
// BUTTON and CODE are Linux input codes (left button 272, Escape 1); every
// command is done and confirmed by the compositor before the next. A pause
// lets the clients catch up.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

org_kde_kwin_fake_input *fakeInput = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener{global, globalRemove};

} // namespace

int main(int argc, char **argv)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "fakeinput: no Wayland display\n");
        return 1;
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        std::fprintf(stderr, "fakeinput: the compositor offers no fake input (version 4)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "tavlo tests", "drives the desktop in a test");
    constexpr uint32_t released = 0;
    constexpr uint32_t pressed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "move" && i + 2 < argc) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fakeInput, wl_fixed_from_int(std::atoi(argv[i + 1])),
                                                            wl_fixed_from_int(std::atoi(argv[i + 2])));
            i += 2;
        } else if (command == "click" && i + 1 < argc) {
            const auto button = uint32_t(std::atoi(argv[++i]));
            org_kde_kwin_fake_input_button(fakeInput, button, pressed);
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(fakeInput, button, released);
        } else if (command == "key" && i + 1 < argc) {
            const auto key = uint32_t(std::atoi(argv[++i]));
            org_kde_kwin_fake_input_keyboard_key(fakeInput, key, pressed);
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_keyboard_key(fakeInput, key, released);
        } else if (command == "pause" && i + 1 < argc) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "fakeinput: unknown command %s\n", command.c_str());
            return 2;
        }
        wl_display_roundtrip(display);
    }
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
