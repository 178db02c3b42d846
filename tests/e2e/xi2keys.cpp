// An XInput2 client listening for key presses of every device on the root
// window, as input methods and hotkey daemons do: prints "key" for each.
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

int main()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_query_extension_reply_t *xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present)
        return 2;
    free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_KEY_PRESS};
    xcb_input_xi_select_events(c, root, 1, &select.head);
    xcb_flush(c);
    std::printf("listening\n");
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const auto *generic = reinterpret_cast<xcb_ge_generic_event_t *>(event);
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == xi->major_opcode
            && generic->event_type == XCB_INPUT_KEY_PRESS) {
            std::printf("key\n");
            std::fflush(stdout);
        }
        free(event);
    }
    return 0;
}
