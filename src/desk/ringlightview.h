#pragma once

#include <QImage>
#include <QWidget>

// The ring light's window: a see-through, click-through sheet over a whole
// screen with the glowing band and bar. Without a compositor it is cut to
// the band and bar and drawn solid, since see-through pixels would be black.
class RingLightView : public QWidget
{
    Q_OBJECT
public:
    RingLightView(const QRect &screenFrame, bool glow);

    bool glows() const { return m_glow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage glowLayer() const;

    bool m_glow;
    QImage m_glowCache;
    QSize m_glowSize;
};
