// Panel placement: where the panel goes for the tray icon's geometry, the
// screens' available areas and the pointer, as the tray host and the X
// server report them (X coordinates: 16-bit positions and sizes).
#include "fuzzsupport.h"
#include "shell/panelplacement.h"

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
    QList<QRect> screens;
    for (int n = in.u8() % 5; n > 0; --n)
        screens.append(rect(in));

    const QPoint at = panelPlacement(icon, screens, pointer, panel);

    // Under an icon, the panel is kept inside the icon's screen (else the first).
    if (!icon.isValid() || icon.isEmpty())
        return 0;
    const QPoint anchor = icon.center();
    QRect screen = screens.isEmpty() ? QRect() : screens.first();
    for (const QRect &s : std::as_const(screens)) {
        if (s.contains(anchor)) {
            screen = s;
            break;
        }
    }
    if (screen.isNull() || screen.width() < panel.width() || screen.height() < panel.height())
        return 0;
    Fuzz::check(screen.contains(QRect(at, panel)), "the panel does not lie on its screen");
    return 0;
}
