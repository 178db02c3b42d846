/*
 * Holds the session-bus connection for Tavlo's scripting interface. The constructor makes the five
 * adaptors as children of this object; publish() then exports it and claims the service name.
 * accept() lets a method run only after the caller's user has been checked, answering through a
 * BusCall. watchProperties(), changed() and sendChanges() gather property changes per interface
 * into one PropertiesChanged signal per turn of the event loop, carrying only the values that
 * differ from the last snapshot.
 */
#include "busservice.h"

#include "appdelegate.h"
#include "busdesk.h"
#include "busdisplays.h"
#include "buspanel.h"
#include "buspocket.h"
#include "bussound.h"
#include "callercheck.h"
#include "platform/logging.h"
#include "platform/platform.h"
#include "platform/platformtexts.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QTimer>

void BusCall::reply(const QVariantList &arguments) const
{
    // Nothing is sent when the caller asked for no reply.
    if (m_call.isReplyRequired())
        m_bus.send(m_call.createReply(arguments));
}

void BusCall::fail(const QString &name, const QString &text) const
{
    if (m_call.isReplyRequired())
        m_bus.send(m_call.createErrorReply(name, text));
}

BusService::BusService(const QDBusConnection &bus, AppDelegate &app, Platform &platform, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Lets lists of maps be marshalled as D-Bus values.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    new BusDisplays(*this, app.displayManager(), platform.activeDisplays());
    new BusSound(*this, app.audio());
    new BusDesk(*this, app.keepAwake(), app.keyboardLock(), app.inputMute(), platform.texts());
    new BusPocket(*this, app.pocket());
    new BusPanel(*this, app);
}

BusService::~BusService()
{
    // Each registration is undone only if publish() achieved it.
    if (m_ownsName)
        m_bus.unregisterService(serviceName);
    if (m_published)
        m_bus.unregisterObject(objectPath);
}

// Returns true only when this process now owns the name. A successful object registration is kept
// and not repeated when publish() is called again.
bool BusService::publish()
{
    if (!m_bus.isConnected())
        return false;
    if (!m_published)
        m_published = m_bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    if (!m_published)
        return false;
    // Without queueing: a second Tavlo (the demo beside the real one) must
    // not take over the name when the first quits.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // Any other answer, such as the name being already taken, counts as not owning it.
    m_ownsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return m_ownsName;
}

void BusService::accept(std::function<void(const BusCall &)> run)
{
    // Qt sets the call's context on the object registered, not on its adaptors.
    if (!calledFromDBus())
        return;
    // The reply is delayed before the check, so Qt sends no answer built from the method's return
    // value. The message is copied now because the call's context lasts only while the method
    // runs.
    setDelayedReply(true);
    const QDBusMessage call = message();
    const BusCall answer(m_bus, call);
    // Checked with this object as context: if the service is destroyed before the bus answers, run
    // is never called.
    checkCallerUser(m_bus, call, this, [answer, call, run = std::move(run)](bool ours) {
        if (ours) {
            run(answer);
            return;
        }
        qCWarning(lcShell).noquote() << "refused a call from" << call.service() << "which is not of this user";
        answer.fail(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                    QStringLiteral("not a caller of this user"));
    });
}

void BusService::watchProperties(const QString &interface, std::function<QVariantMap()> snapshot)
{
    // The first snapshot is taken at once, so the first change is compared with the state at
    // registration rather than with an empty map.
    Watched &watched = m_watched[interface];
    watched.last = snapshot();
    watched.snapshot = std::move(snapshot);
}

void BusService::changed(const QString &interface)
{
    const auto it = m_watched.find(interface);
    // Interfaces never watched are ignored. A pending entry means a send is already queued, so a
    // burst of changes in one turn of the event loop yields one signal.
    if (it == m_watched.end() || it->pending)
        return;
    it->pending = true;
    // A zero-time single shot runs after the current event is handled, by which time the whole
    // burst is in.
    QTimer::singleShot(0, this, [this, interface] { sendChanges(interface); });
}

void BusService::sendChanges(const QString &interface)
{
    Watched &watched = m_watched[interface];
    watched.pending = false;
    const QVariantMap now = watched.snapshot();
    QVariantMap changes;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from the last snapshot reads as an invalid QVariant and so counts as
        // changed. For example, last {Visible: false, Tab: "sound"} and now {Visible: true, Tab:
        // "sound"} send only Visible.
        if (watched.last.value(it.key()) != it.value())
            changes.insert(it.key(), it.value());
    }
    // Updated even when not published, so changes made before publishing are never sent later.
    watched.last = now;
    if (changes.isEmpty() || !m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The third argument is the empty list of invalidated properties.
    signal << interface << changes << QStringList();
    m_bus.send(signal);
}
