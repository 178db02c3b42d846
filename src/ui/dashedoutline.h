#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A rounded outline of dashes 5 long with gaps of 5, its line inside the
// item's edge, in white at strokeOpacity.
class DashedOutline : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal strokeOpacity READ strokeOpacity WRITE setStrokeOpacity NOTIFY strokeOpacityChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit DashedOutline(QQuickItem *parent = nullptr);

    qreal strokeOpacity() const { return m_strokeOpacity; }
    void setStrokeOpacity(qreal opacity);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void strokeOpacityChanged();
    void radiusChanged();

private:
    qreal m_strokeOpacity = 1;
    qreal m_radius = 0;
};
