#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <optional>

class BusObject;
class QDBusServiceWatcher;

// org.freedesktop.DBus.Properties for an object's interfaces, taken over
// from Qt: Qt answers Get and GetAll for the adaptors' properties itself, to
// anyone on the bus, while the methods answer only callers of this user.
// Here reads go through the same check. Qt looks an interface up among the
// adaptors before it answers Properties itself, so this one is asked first.
// The adaptors describe their properties; this one adds nothing to the
// description, as Qt describes org.freedesktop.DBus.Properties on every
// object already.
class BusProperties : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    Q_CLASSINFO("D-Bus Introspection", "")

public:
    // path: where the object is on the bus.
    BusProperties(BusObject &object, const QString &path);

    // Declares an interface's properties by how to read them all.
    void add(const QString &interface, std::function<QVariantMap()> snapshot);
    // Sends PropertiesChanged for those of the interface that differ, once
    // per turn of the event loop however many times the models publish
    // meanwhile.
    void changed(const QString &interface);

public slots:
    QDBusVariant Get(const QString &interface, const QString &name);
    QVariantMap GetAll(const QString &interface);
    // Every property here is read-only.
    void Set(const QString &interface, const QString &name, const QDBusVariant &value);

private:
    // The interface's properties as they are now, those of every interface
    // for an empty name; nothing for an interface without properties.
    std::optional<QVariantMap> values(const QString &interface) const;
    void sendChanges(const QString &interface);

    BusObject &m_object;
    QString m_path;
    // Who gets PropertiesChanged: the connections that called the object and
    // were found to be of this user, until they leave the bus.
    QSet<QString> m_recipients;
    QDBusServiceWatcher *m_leaving;
    struct Watched
    {
        std::function<QVariantMap()> snapshot;
        QVariantMap last;
        bool pending = false;
    };
    QHash<QString, Watched> m_watched;
};
