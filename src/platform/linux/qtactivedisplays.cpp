/*
 * Counts the active displays and signals reconfigured whenever Qt adds or removes a screen or,
 * with a DRM root set, the kernel sends a drm uevent. The count is the larger of Qt's screens and
 * the connected DRM connectors under that root.
 */
#include "qtactivedisplays.h"

#include "drmconnectors.h"
#include "ueventmonitor.h"

#include <QGuiApplication>
#include <QScreen>

QtActiveDisplays::QtActiveDisplays(QString drmRoot, QObject *parent) : ActiveDisplays(parent), m_drmRoot(std::move(drmRoot))
{
    if (!m_drmRoot.isEmpty()) {
        m_drmEvents = new UeventMonitor(QByteArrayLiteral("drm"), this);
        connect(m_drmEvents, &UeventMonitor::event, this, &ActiveDisplays::reconfigured);
    }
    // Without a QGuiApplication there are no screen signals to connect, and only the drm events
    // remain.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, &ActiveDisplays::reconfigured);
    connect(app, &QGuiApplication::screenRemoved, this, &ActiveDisplays::reconfigured);
}

int QtActiveDisplays::activeDisplayCount()
{
    const int screens = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                            ? int(QGuiApplication::screens().size())
                            : 0;
    if (m_drmRoot.isEmpty())
        return screens;
    // For example, Qt seeing 1 screen while 2 connectors are connected gives max(1, 2) = 2.
    return std::max(screens, int(DrmConnectors::connected(m_drmRoot).size()));
}
