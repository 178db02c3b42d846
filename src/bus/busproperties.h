#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QVariantMap>

class BusService;

// org.freedesktop.DBus.Properties for the service's interfaces, taken over
// from Qt: Qt answers Get and GetAll for the adaptors' Q_PROPERTYs itself,
// to anyone on the bus, while the methods answer only callers of this user.
// Here reads go through the same check. Qt looks an interface up among the
// adaptors before it answers Properties itself, so this one is asked first.
// The Q_PROPERTYs stay, for introspection; this adaptor adds nothing to it,
// as Qt describes org.freedesktop.DBus.Properties on every object already.
class BusProperties : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    Q_CLASSINFO("D-Bus Introspection", "")

public:
    explicit BusProperties(BusService &service);

public slots:
    QDBusVariant Get(const QString &interface, const QString &name);
    QVariantMap GetAll(const QString &interface);
    // Every property here is read-only.
    void Set(const QString &interface, const QString &name, const QDBusVariant &value);

private:
    BusService &m_service;
};
