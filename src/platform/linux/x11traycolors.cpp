/*
 * Finds the colours a tray icon is drawn against on X11: the foreground the tray asks for, read
 * from a property on the window that owns the tray selection, and the background, read from the
 * screen pixels around the icon. trayColors uses Qt's own XCB connection and passes it to both
 * helpers. Each helper gives up with nothing on any failed request, so either colour can be
 * missing on its own. Every reply is held in a Reply so it is freed on every return path.
 */
#include "platform/traycolors.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB replies are malloc'd and belong to the caller, so the pointer frees them with free().
template<typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

// only_if_exists is 1, so a name no client has interned yet gives XCB_ATOM_NONE instead of
// creating the atom.
xcb_atom_t internAtom(xcb_connection_t *x, const QByteArray &name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, uint16_t(name.size()), name.constData()), nullptr), &free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The screen is the number after a dot that follows the last colon: ":0.1" gives 1, while ":0" or
// a dot only in the host part gives 0.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        return display.mid(dot + 1).toInt();
    return 0;
}

// The tray's own foreground, from _NET_SYSTEM_TRAY_COLORS on the window
// that manages the tray: red, green and blue of 16 bits each, first the
// foreground, then the colours of errors, warnings and success.
std::optional<QColor> askedForeground(xcb_connection_t *x)
{
    // Without a running tray neither atom may exist, and the check below then ends the search.
    const xcb_atom_t selection = internAtom(x, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
    const xcb_atom_t colors = internAtom(x, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE)
        return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr), &free);
    if (!owner || owner->owner == XCB_NONE)
        return std::nullopt;
    // Asks for at most 12 32-bit values, the red, green and blue of the four colours. Only the
    // first three are used.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 3 * 4)
        return std::nullopt;
    const auto *rgb = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // Each 16-bit channel is clamped, then its high byte is kept: 0xFFFF gives 255 and 0x8000
    // gives 128.
    const auto channel = [](uint32_t value) { return int(std::min<uint32_t>(value, 0xFFFF) >> 8); };
    return QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

// The panel's colour around the icon: the pixels of a ring just outside it,
// read from the top-level window that holds it (with a compositor, the
// root window's own pixels are not what is on the screen). The middle
// brightness wins over a neighbouring icon's pixels.
std::optional<QColor> surroundings(xcb_connection_t *x, const QRect &icon)
{
    // Translating from the root window to itself reports in child the top-level window under the
    // icon's centre, or none over bare root.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(
            x, xcb_translate_coordinates(x, root, root, int16_t(icon.center().x()), int16_t(icon.center().y())),
            nullptr),
        &free);
    if (!at || at->child == XCB_NONE)
        return std::nullopt;
    const xcb_window_t top = at->child;
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x, xcb_get_geometry(x, top), nullptr), &free);
    if (!geometry)
        return std::nullopt;
    // The geometry's position is that of the border's outer corner, so the border width is added
    // to reach the window's contents.
    const QRect topRect(geometry->x + geometry->border_width, geometry->y + geometry->border_width, geometry->width,
                        geometry->height);
    // The icon grown by 2 pixels on each side and clipped to that window. At least 3 by 3 is
    // needed to leave pixels outside the icon.
    const QRect ring = icon.adjusted(-2, -2, 2, 2).intersected(topRect);
    if (ring.width() < 3 || ring.height() < 3)
        return std::nullopt;
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x,
                            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, top, int16_t(ring.x() - topRect.x()),
                                          int16_t(ring.y() - topRect.y()), uint16_t(ring.width()),
                                          uint16_t(ring.height()), ~0u),
                            nullptr),
        &free);
    // Depths 24 and 32 come as 32-bit pixels, blue first.
    if (!image || (image->depth != 24 && image->depth != 32)
        || xcb_get_image_data_length(image.get()) < ring.width() * ring.height() * 4)
        return std::nullopt;
    const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get()));
    QList<QColor> found;
    for (int y = 0; y < ring.height(); ++y) {
        for (int x0 = 0; x0 < ring.width(); ++x0) {
            // Pixels inside the icon are skipped. A 16 by 16 icon gives a 20 by 20 ring, which
            // leaves 400 − 256 = 144 samples.
            if (icon.contains(ring.topLeft() + QPoint(x0, y)))
                continue;
            const uint32_t p = pixels[y * ring.width() + x0];
            found.append(QColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    }
    if (found.isEmpty())
        return std::nullopt;
    // Only the median element is placed, ordered by HSV value. With 144 samples it is index 72.
    std::nth_element(found.begin(), found.begin() + found.size() / 2, found.end(),
                     [](const QColor &a, const QColor &b) { return a.value() < b.value(); });
    return found.at(found.size() / 2);
}

} // namespace

TrayColors trayColors(const QRect &icon)
{
    // Without a Qt application or an X11 connection, a default TrayColors is returned.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *x = x11 ? x11->connection() : nullptr;
    if (!x)
        return {};
    TrayColors colors;
    colors.foreground = askedForeground(x);
    if (icon.isValid() && !icon.isEmpty())
        colors.background = surroundings(x, icon);
    return colors;
}
