#include "batterymanager.h"

#include "batteryreader.h"


BatteryManager::BatteryManager(PowerSources &sources, QObject *parent) : QObject(parent), m_sources(sources)
{
    m_queue.setObjectName(QStringLiteral("com.tavlo.battery"));
    m_queue.setMaxThreadCount(1);
    // The thread ends when idle, so a closed panel costs no thread.
    m_queue.setExpiryTimeout(1000);
}

BatteryManager::~BatteryManager()
{
    // A read in flight finishes here; its result finds no manager.
    m_queue.waitForDone();
}

void BatteryManager::refresh()
{
    if (m_isRefreshing)
        return;
    m_isRefreshing = true;
    // The destructor waits for the read, so the worker may name the
    // manager; the queued publication is dropped with it.
    m_queue.start([this] {
        const BatterySnapshot result = BatteryReader::read(m_sources);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_snapshot = result;
                emit snapshotChanged();
                m_isRefreshing = false;
            },
            Qt::QueuedConnection);
    });
}
