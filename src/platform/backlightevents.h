#pragma once

#include <QObject>

// The desktop's word that it changed the built-in panel's backlight (its
// brightness keys, its settings). Where no desktop says so, announces() is
// false and whoever cares has to read the level instead.
class BacklightEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool announces() const = 0;
    // Listens to the desktop only while someone follows the backlight.
    virtual void setWatching(bool on) = 0;

signals:
    void changed();
    void announcesChanged();
};
