#include "ringlightview.h"

#include "ringlightgeometry.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The glow is worked out at a quarter of the size; the blur hides the scale.
constexpr int glowScale = 4;

// Three box blurs come close to a Gaussian; a shadow's blur radius is
// about twice the Gaussian's deviation, and three boxes of width w add up
// to a deviation of about w / 2.
void boxBlur(QImage &alpha, int radius)
{
    if (radius < 1)
        return;
    const int w = alpha.width();
    const int h = alpha.height();
    QList<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int i = 0; i < count; ++i) {
            auto at = [&](int j) -> uchar & {
                return horizontal ? alpha.scanLine(i)[j] : alpha.scanLine(j)[i];
            };
            for (int j = 0; j < length; ++j)
                line[j] = at(j);
            int sum = 0;
            for (int j = -radius; j <= radius; ++j)
                sum += line[std::clamp(j, 0, length - 1)];
            const int window = 2 * radius + 1;
            for (int j = 0; j < length; ++j) {
                at(j) = uchar(sum / window);
                sum += line[std::min(j + radius + 1, length - 1)] - line[std::max(j - radius, 0)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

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
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus),
      m_glow(glow)
{
    setObjectName(QStringLiteral("ringLight"));
    setWindowTitle(QStringLiteral("Ring Light"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(screenFrame);
    if (!m_glow)
        setMask(RingLightGeometry(QRectF(QPointF(0, 0), screenFrame.size())).paintedRegion());
}

void RingLightView::resizeEvent(QResizeEvent *)
{
    m_glowCache = QImage();
    if (!m_glow)
        setMask(RingLightGeometry(QRectF(rect())).paintedRegion());
}

QImage RingLightView::glowLayer() const
{
    const RingLightGeometry g{QRectF(rect())};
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
            const int a = qRound(255 * (ba + ra * (1 - ba)));
            out[x] = qRgba(a, a, a, a);
        }
    }
    return layer;
}

void RingLightView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const RingLightGeometry g{QRectF(rect())};
    if (m_glow) {
        if (m_glowCache.isNull())
            m_glowCache = glowLayer();
        p.drawImage(QRectF(0, 0, m_glowCache.width() * glowScale, m_glowCache.height() * glowScale), m_glowCache);
    }
    p.setPen(QPen(Qt::white, RingLightGeometry::lineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(g.ring, RingLightGeometry::ringRadius, RingLightGeometry::ringRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(g.bar, RingLightGeometry::barRadius, RingLightGeometry::barRadius);
}
