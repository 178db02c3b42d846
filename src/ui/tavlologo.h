#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The logo: a dark tile carrying a half blue, half red capsule with a
// highlight and a soft shadow, and a faint rim inside the tile's edge.
// Every measure is a fraction of size. Painted in C++: the header shows it
// at every opening.
class TavloLogo : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal size READ logoSize WRITE setLogoSize NOTIFY sizeChanged)
    Q_PROPERTY(qreal tileRadius READ tileRadius NOTIFY sizeChanged)
    Q_PROPERTY(qreal capsuleWidth READ capsuleWidth NOTIFY sizeChanged)
    Q_PROPERTY(qreal capsuleHeight READ capsuleHeight NOTIFY sizeChanged)
    Q_PROPERTY(qreal highlightHeight READ highlightHeight NOTIFY sizeChanged)
    Q_PROPERTY(qreal highlightInset READ highlightInset NOTIFY sizeChanged)
    Q_PROPERTY(qreal highlightTop READ highlightTop NOTIFY sizeChanged)
    Q_PROPERTY(qreal shadowRadius READ shadowRadius NOTIFY sizeChanged)
    Q_PROPERTY(qreal shadowOffset READ shadowOffset NOTIFY sizeChanged)

public:
    explicit TavloLogo(QQuickItem *parent = nullptr);

    qreal logoSize() const { return m_size; }
    void setLogoSize(qreal size);
    qreal tileRadius() const { return m_size * 0.28; }
    qreal capsuleWidth() const { return m_size * 0.62; }
    qreal capsuleHeight() const { return m_size * 0.3; }
    qreal highlightHeight() const { return m_size * 0.12; }
    qreal highlightInset() const { return m_size * 0.06; }
    qreal highlightTop() const { return m_size * 0.035; }
    qreal shadowRadius() const { return m_size * 0.03; }
    qreal shadowOffset() const { return m_size * 0.02; }

    void paint(QPainter *painter) override;

signals:
    void sizeChanged();

private:
    qreal m_size = 22;
};
