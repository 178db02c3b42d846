/*
 * Dims displays in software by laying a translucent black window over each one, while listing
 * screens passes straight through to the wrapped service. setTransferByFormula turns a ramp's top
 * into an opacity and creates the display's sheet the first time it is needed. It then sizes the
 * sheet to the frame from frameOf and shows and raises it; at full brightness it hides the sheet
 * instead. Sheets stay in the map until destruction, and restoreTransfers only hides them.
 */
#include "overlaydimming.h"

#include "platform/floatingpanel.h"
#include "platform/overlayscreens.h"
#include "platform/overlaywindow.h"

#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

// A frameless overlay window that never takes focus or mouse input and paints one uniform
// translucent black.
class DimSheet : public QWidget
{
public:
    DimSheet() : QWidget(nullptr, overlayWindowFlags())
    {
        setObjectName(QStringLiteral("dimOverlay"));
        setWindowTitle(QStringLiteral("Tavlo Dimming"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(double opacity)
    {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Source mode writes the alpha as given instead of blending it over earlier contents, so
        // the sheet has exactly this opacity.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(m_opacity * 255)));
    }

private:
    double m_opacity = 0;
};

} // namespace

OverlayDimming::OverlayDimming(ScreenService &screens, OverlayScreens &overlays,
                               std::function<std::optional<QRect>(uint32_t)> frameOf)
    : m_screens(screens), m_overlays(overlays), m_frameOf(std::move(frameOf))
{
}

OverlayDimming::~OverlayDimming()
{
    qDeleteAll(m_sheets);
}

double OverlayDimming::opacityFor(float max)
{
    if (std::isnan(max))
        return 0;
    // For example, max 0.7 gives opacity 0.3; a max above 1 gives 0, and a negative max gives 1.
    return std::clamp(1.0 - double(max), 0.0, 1.0);
}

int32_t OverlayDimming::setTransferByFormula(uint32_t display, float, float max, float)
{
    const std::optional<QRect> frame = m_frameOf(display);
    // -1 tells the caller that this display can't be dimmed because its frame is unknown or empty.
    if (!frame || frame->isEmpty())
        return -1;
    const double opacity = opacityFor(max);
    auto *sheet = static_cast<DimSheet *>(m_sheets.value(display));
    if (opacity <= 0) {
        // Full brightness: nothing over the picture.
        if (sheet)
            sheet->hide();
        return 0;
    }
    if (!sheet) {
        sheet = new DimSheet;
        m_sheets.insert(display, sheet);
    }
    sheet->setOpacity(opacity);
    if (sheet->geometry() != *frame)
        sheet->setGeometry(*frame);
    if (!sheet->isVisible()) {
        sheet->winId(); // the native window must exist to pass input through
        if (QWindow *native = sheet->windowHandle()) {
            m_overlays.passInputThrough(*native);
            keepOffTaskbars(*native);
        }
        sheet->show();
    }
    // Raised on every call so that the sheet stays above windows opened since the last one.
    sheet->raise();
    return 0;
}

void OverlayDimming::restoreTransfers()
{
    for (QWidget *sheet : std::as_const(m_sheets))
        sheet->hide();
}

QWidget *OverlayDimming::overlay(uint32_t display) const
{
    return m_sheets.value(display);
}
