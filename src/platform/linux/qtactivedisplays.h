#pragma once

#include "platform/activedisplays.h"

#include <QString>

class UeventMonitor;

// The displays Qt shows on, one screen per active output, or the kernel's
// switched-on DRM connectors under `drmRoot` where it counts more: a
// compositor's outputs reach Qt only through XWayland. A change comes from
// Qt or from the kernel's drm events.
class QtActiveDisplays : public ActiveDisplays
{
    Q_OBJECT
public:
    // drmRoot empty: Qt's screens alone.
    explicit QtActiveDisplays(QString drmRoot = {}, QObject *parent = nullptr);
    int activeDisplayCount() override;

private:
    QString m_drmRoot;
    UeventMonitor *m_drmEvents = nullptr;
};
