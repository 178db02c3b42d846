#include "qtactivedisplays.h"

#include <QGuiApplication>
#include <QScreen>

QtActiveDisplays::QtActiveDisplays(QObject *parent) : ActiveDisplays(parent)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, &ActiveDisplays::reconfigured);
    connect(app, &QGuiApplication::screenRemoved, this, &ActiveDisplays::reconfigured);
}

int QtActiveDisplays::activeDisplayCount()
{
    return int(QGuiApplication::screens().size());
}
