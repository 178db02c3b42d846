#pragma once

#include "batterysnapshot.h"

#include <QObject>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

class PowerSources;

// The battery card's figures. A refresh reads on the battery thread and
// publishes on the main thread; a refresh asked for while one runs is dropped.
class BatteryManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(BatterySnapshot snapshot READ snapshot NOTIFY snapshotChanged)

public:
    explicit BatteryManager(PowerSources &sources, QObject *parent = nullptr);
    ~BatteryManager() override;

    BatterySnapshot snapshot() const { return m_snapshot; }
    bool isRefreshing() const { return m_isRefreshing; }

    Q_INVOKABLE void refresh();

signals:
    void snapshotChanged();

private:
    PowerSources &m_sources;
    BatterySnapshot m_snapshot;
    bool m_isRefreshing = false;
    QThreadPool m_queue;
};
