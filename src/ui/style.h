#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one place the views take their colours, fonts and symbols from.
// (QtQuick already has a type called Palette, so the views know the
// palette by this name.)
class Style : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor blueDeep READ blueDeep CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QString headerFamily READ headerFamily CONSTANT)
    Q_PROPERTY(int headerWeight READ headerWeight CONSTANT)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)

public:
    explicit Style(QObject *parent = nullptr) : QObject(parent) {}

    static QColor blue();
    static QColor blueDeep();
    static QColor red();
    static QColor white();

    // "Avenir Next Heavy" where it is installed, else the heaviest face of
    // an installed sans family.
    static QString headerFamily();
    static int headerWeight();
    static QString symbolFamily();

    Q_INVOKABLE static QColor faded(const QColor &color, qreal opacity);
    Q_INVOKABLE static QString glyph(const QString &symbolName);
};
