/*
 * Draws the ring light in an overlay window the size of a screen: a white stroked ring and a
 * filled bar placed by RingLightGeometry. With glow on, a blurred white halo is drawn behind them.
 * glowLayer() works the halo out at a quarter of the size, paintEvent() caches it for each widget
 * size and scales it up along the edges only. With glow off, the window is masked to the painted
 * region instead, and the mask is redone on every resize.
 */
#include "ringlightview.h"

#include "platform/overlaywindow.h"
#include "ringlightgeometry.h"
#include "ui/boxblur.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The glow is worked out at a quarter of the size; the blur hides the scale.
constexpr int glowScale = 4;

// The path is in full-size coordinates; the 1/4 scale draws it into the small image and shrinks
// the stroke with it, but the blur must be divided by hand. For the ring, a blur of 70 gives a box
// radius of int(70 / 4 / 2) = 8.
QImage blurredShape(const QSize &size, const QPainterPath &path, qreal strokeWidth, qreal blur)
{
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    QPainter p(&alpha);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(1.0 / glowScale, 1.0 / glowScale);
    if (strokeWidth > 0)
        p.strokePath(path, QPen(Qt::black, strokeWidth));
    else
        p.fillPath(path, Qt::black);
    p.end();
    boxBlur(alpha, int(blur / glowScale / 2));
    return alpha;
}

} // namespace

RingLightView::RingLightView(const QRect &screenFrame, bool glow)
    : QWidget(nullptr, overlayWindowFlags()),
      m_glow(glow)
{
    setObjectName(QStringLiteral("ringLight"));
    setWindowTitle(QStringLiteral("Ring Light"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(screenFrame);
    // Without glow the window is cut to the band and the bar; the mask is in view coordinates and
    // depends only on the size.
    if (!m_glow)
        setMask(RingLightGeometry(QRectF(QPointF(0, 0), screenFrame.size())).paintedRegion());
}

void RingLightView::resizeEvent(QResizeEvent *)
{
    // Keeps the mask matching the new size.
    if (!m_glow)
        setMask(RingLightGeometry(QRectF(rect())).paintedRegion());
}

QImage RingLightView::glowLayer() const
{
    const RingLightGeometry g{QRectF(rect())};
    // The size is rounded up so that the scaled-up image covers the whole view: a width of 1366
    // gives 342, which scales back to 1368.
    const QSize small((width() + glowScale - 1) / glowScale, (height() + glowScale - 1) / glowScale);
    QPainterPath ring;
    ring.addRoundedRect(g.ring, RingLightGeometry::ringRadius, RingLightGeometry::ringRadius);
    QPainterPath bar;
    bar.addRoundedRect(g.bar, RingLightGeometry::barRadius, RingLightGeometry::barRadius);
    const QImage ringGlow = blurredShape(small, ring, RingLightGeometry::lineWidth, RingLightGeometry::ringGlowBlur);
    const QImage barGlow = blurredShape(small, bar, 0, RingLightGeometry::barGlowBlur);

    // White at the shadows' strengths, the bar's glow over the ring's.
    QImage layer(small, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < small.height(); ++y) {
        const uchar *r = ringGlow.constScanLine(y);
        const uchar *b = barGlow.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < small.width(); ++x) {
            const qreal ra = r[x] / 255.0 * RingLightGeometry::ringGlowAlpha;
            const qreal ba = b[x] / 255.0 * RingLightGeometry::barGlowAlpha;
            // The bar's alpha is laid over the ring's: at full coverage 0.9 + 0.85 × 0.1 = 0.985,
            // so a = 251. Premultiplied white has every channel equal to the alpha.
            const int a = qRound(255 * (ba + ra * (1 - ba)));
            out[x] = qRgba(a, a, a, a);
        }
    }
    return layer;
}

void RingLightView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode replaces the old pixels with transparency; painting transparent in SourceOver
    // mode would leave them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const RingLightGeometry g{QRectF(rect())};
    if (m_glow) {
        // Worked out once per size: every later expose only scales it up.
        if (m_glowCache.isNull() || m_glowSize != size()) {
            m_glowCache = glowLayer();
            m_glowSize = size();
        }
        // Nothing reaches the middle of the screen: scale up only the frame
        // the glow covers.
        const int reach = int(RingLightGeometry::ringInset + RingLightGeometry::lineWidth / 2
                              + 1.5 * RingLightGeometry::ringGlowBlur);
        // reach = 26 + 15 + 1.5 × 70 = 146 pixels in from each edge; the clip keeps only the frame
        // outside that inner rectangle.
        p.save();
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(rect().adjusted(reach, reach, -reach, -reach))));
        // Four times the cache size may pass the view's edge by up to three pixels, and the clip
        // cuts that off.
        p.drawImage(QRectF(0, 0, m_glowCache.width() * glowScale, m_glowCache.height() * glowScale), m_glowCache);
        p.restore();
    }
    p.setPen(QPen(Qt::white, RingLightGeometry::lineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(g.ring, RingLightGeometry::ringRadius, RingLightGeometry::ringRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(g.bar, RingLightGeometry::barRadius, RingLightGeometry::barRadius);
}
