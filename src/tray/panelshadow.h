#pragma once

#include <QImage>
#include <QQuickPaintedItem>

// The soft shadow of the floating panel, drawn in the window's margins
// around it: the panel's rounded shape, a little lower, blurred. It lies
// beneath the panel's own content.
class PanelShadow : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit PanelShadow(QQuickItem *parent = nullptr);

    // The panel's rectangle in this item and the radius of its corners.
    void setPanel(const QRectF &panel, qreal radius);

    void paint(QPainter *painter) override;

    static constexpr int blur = 12;
    static constexpr int drop = 4;
    static constexpr qreal strength = 0.45;

private:
    QRectF m_panel;
    qreal m_radius = 0;
    QImage m_shadow; // worked out once per panel
};
