#pragma once

#include <QObject>

// How many displays are active, and word when that may have changed.
class ActiveDisplays : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual int activeDisplayCount() = 0;

signals:
    // May come several times for one change.
    void reconfigured();
};
