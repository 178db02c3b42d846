#pragma once

#include "common/businterface.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusServiceWatcher;
struct BusModels;

// A method call answered later, once the caller's user is known and,
// for some, once a device has answered.
class BusCall
{
public:
    BusCall(QDBusConnection bus, QDBusMessage call) : m_bus(std::move(bus)), m_call(std::move(call)) {}

    void reply(const QVariantList &arguments = {}) const;
    void fail(const QString &name, const QString &text) const;

    static inline const QString &noSuchDevice = BusInterface::noSuchDevice;
    static inline const QString &ambiguous = BusInterface::ambiguous;
    static inline const QString &refused = BusInterface::refused;
    static inline const QString &invalidArgs = BusInterface::invalidArgs;

private:
    QDBusConnection m_bus;
    QDBusMessage m_call;
};

// The running Tavlo on the session bus: com.tavlo.Tavlo at /com/tavlo/Tavlo,
// one interface per tab of the panel. Every call goes through the model
// operations the panel uses, so the panel shows what a script did.
class BusService : public QObject, public QDBusContext
{
    Q_OBJECT
public:
    static inline const QString &serviceName = BusInterface::serviceName;
    static inline const QString &objectPath = BusInterface::objectPath;

    BusService(const QDBusConnection &bus, const BusModels &models, QObject *parent = nullptr);
    ~BusService() override;

    // Exports the object and asks for the name; false when the bus is not
    // there or another program holds the name.
    bool publish();

    // Answers the call being delivered later: run goes ahead only for a caller of
    // this user, others get access denied. Property reads come through here too
    // (BusProperties), and a caller that passed gets PropertiesChanged from then on.
    void accept(std::function<void(const BusCall &)> run);

    // Declares an interface's properties by how to read them all; changed()
    // sends PropertiesChanged for those that differ, once per turn of the
    // event loop however many times the models publish meanwhile.
    void watchProperties(const QString &interface, std::function<QVariantMap()> snapshot);
    void changed(const QString &interface);
    // The interface's properties as they are now, those of every interface
    // for an empty name; nothing for an interface without properties.
    std::optional<QVariantMap> properties(const QString &interface) const;

private:
    void sendChanges(const QString &interface);

    QDBusConnection m_bus;
    bool m_published = false;
    bool m_ownsName = false;
    // Who gets PropertiesChanged: the connections that called us and were
    // found to be of this user, until they leave the bus.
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
