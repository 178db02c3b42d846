#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A named symbol from the icon font, as QML's Symbol: its outline from
// Symbols::outlineFont, scaled. Icon glyphs fill their em square, so they
// are drawn a little larger than text of the same size. A symbol means nothing read
// aloud, and the item is not offered to assistive technology.
class SymbolItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbol)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(qreal size READ symbolSize WRITE setSymbolSize NOTIFY sizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Thickened by a twenty-fourth of its pixel size, as a synthetic bold.
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged)

public:
    explicit SymbolItem(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    qreal symbolSize() const { return m_size; }
    void setSymbolSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool bold() const { return m_bold; }
    void setBold(bool bold);

    void paint(QPainter *painter) override;

signals:
    void nameChanged();
    void sizeChanged();
    void colorChanged();
    void boldChanged();

private:
    // The glyph's pixel size: the symbol's size, a fifth larger.
    int pixelSize() const;
    void measure();

    QString m_name;
    qreal m_size = 13;
    QColor m_color = Qt::white;
    bool m_bold = false;
    quint32 m_glyph = 0;
};
