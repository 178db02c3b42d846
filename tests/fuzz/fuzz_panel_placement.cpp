// Panel placement: where the panel goes for the tray icon's geometry, the
// screens' available areas and the pointer, as the tray host and the X
// server report them (X coordinates: 16-bit positions and sizes).
#include "fuzzsupport.h"
#include "tray/panelplacement.h"

namespace {

QRect rect(Fuzz::Reader &in)
{
    const int x = int16_t(in.u16());
    const int y = int16_t(in.u16());
    const int w = in.u16();
    const int h = in.u16();
    return QRect(QPoint(x, y), QPoint(x + w - 1, y + h - 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Reader in(data, size);
    const QSize panel(340, 480);
    const QRect icon = rect(in);
    const QPoint pointer(int16_t(in.u16()), int16_t(in.u16()));
    QList<PanelScreen> screens;
    for (int n = in.u8() % 5; n > 0; --n) {
        const QRect geometry = rect(in);
        // Panels and docks take a part of the screen, never more.
        screens.append({geometry, rect(in) & geometry});
    }

    // A floating panel keeps a few pixels off the free area's edges.
    const int gap = in.u8() % 16;

    windowPlacement(screens, pointer, panel);
    const QRect placed = panelPlacement(icon, screens, pointer, panel, gap);
    Fuzz::check(placed.width() == panel.width() && placed.height() > 0 && placed.height() <= panel.height(),
                "the panel grew or vanished");

    // Under the icon, or the pointer without one, the panel is kept inside
    // the free area of the screen that holds it (less the gap), when that is
    // big enough.
    const QPoint anchor = icon.isValid() && !icon.isEmpty() ? icon.center() : pointer;
    for (const PanelScreen &s : std::as_const(screens)) {
        if (!s.geometry.contains(anchor))
            continue;
        const QRect room = s.available.marginsRemoved(QMargins(gap, gap, gap, gap));
        if (room.width() >= panel.width() && room.height() >= minimumPanelHeight)
            Fuzz::check(room.contains(placed), "the panel does not lie on its screen");
        break;
    }
    return 0;
}
