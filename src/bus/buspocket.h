#pragma once

#include "pocketpaths.h"

#include <QDBusAbstractAdaptor>
#include <QStringList>

class BusCall;
class BusService;
class FilePocket;

// com.tavlo.Tavlo.Pocket: files into the pocket, as a drop on the Pocket tab
// brings them.
class BusPocket : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavlo.Tavlo.Pocket")
    Q_PROPERTY(uint Count READ count)

public:
    static inline const QString interfaceName = QStringLiteral("com.tavlo.Tavlo.Pocket");

    BusPocket(BusService &service, FilePocket &pocket);

    uint count() const;

public slots:
    // Absolute paths of regular files; returns how many took a place. When
    // they don't all fit into the pocket's five places, none is added.
    uint Add(const QStringList &paths);

private:
    void add(const BusCall &call, const PocketPaths::Checked &files);

    BusService &m_service;
    FilePocket &m_pocket;
};
