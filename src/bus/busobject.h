#pragma once

#include "common/businterface.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <functional>

// A method call answered later, once its caller's user is known and, for
// some, once a device has answered.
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

// An object of ours on the bus. Anyone on the bus can call it, and a bus may
// let other users in: a call is obeyed only for a caller of this user, which
// the bus is asked about without waiting. Qt delivers a call's context to
// the object registered, for its adaptors' calls too, so that object is one
// of these and its adaptors' methods go through it.
class BusObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit BusObject(const QDBusConnection &bus, QObject *parent = nullptr);

    QDBusConnection bus() const { return m_bus; }

    // For the call being delivered: its reply waits, and run gets the call
    // to answer once the caller is found to be of this user; any other
    // caller gets an access-denied error. Nothing outside a call.
    void answerLater(std::function<void(const BusCall &)> run);
    // For the call being delivered that answers at once: run follows once
    // the caller is found to be of this user, and nothing for another.
    void whenOurs(std::function<void()> run);
    // Answers the call being delivered with an error, at once.
    void refuseNow(const QString &name, const QString &text);

signals:
    // A caller found to be of this user, before its call is answered.
    void callerAccepted(const QString &caller);

private:
    QDBusConnection m_bus;
};
