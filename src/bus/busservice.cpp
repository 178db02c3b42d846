#include "busservice.h"

#include "busdesk.h"
#include "busdisplays.h"
#include "buspanel.h"
#include "buspocket.h"
#include "busproperties.h"
#include "bussound.h"
#include "busmodels.h"
#include "callercheck.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QTimer>

void BusCall::reply(const QVariantList &arguments) const
{
    if (m_call.isReplyRequired())
        m_bus.send(m_call.createReply(arguments));
}

void BusCall::fail(const QString &name, const QString &text) const
{
    if (m_call.isReplyRequired())
        m_bus.send(m_call.createErrorReply(name, text));
}

BusService::BusService(const QDBusConnection &bus, const BusModels &models, QObject *parent)
    : QObject(parent), m_bus(bus), m_leaving(new QDBusServiceWatcher(this))
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
    m_leaving->setConnection(m_bus);
    m_leaving->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_leaving, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &name) {
        m_recipients.remove(name);
        m_leaving->removeWatchedService(name);
    });
    new BusProperties(*this);
    new BusDisplays(*this, models.displays, models.screens);
    new BusSound(*this, models.audio);
    new BusDesk(*this, models.keepAwake, models.keyboardLock, models.inputMute, models.texts);
    new BusPocket(*this, models.pocket);
    new BusPanel(*this, models.panel, models.content);
}

BusService::~BusService()
{
    if (m_ownsName)
        m_bus.unregisterService(serviceName);
    if (m_published)
        m_bus.unregisterObject(objectPath);
}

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
    m_ownsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return m_ownsName;
}

void BusService::accept(std::function<void(const BusCall &)> run)
{
    // Qt sets the call's context on the object registered, not on its adaptors.
    if (!calledFromDBus())
        return;
    setDelayedReply(true);
    const QDBusMessage call = message();
    const BusCall answer(m_bus, call);
    checkCallerUser(m_bus, call, this, [this, answer, caller = call.service(), run = std::move(run)](bool ours) {
        if (!ours)
            return answer.fail(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                               QStringLiteral("not a caller of this user"));
        // Before the reply, which may be what the caller waits for to leave.
        if (!m_recipients.contains(caller)) {
            m_recipients.insert(caller);
            m_leaving->addWatchedService(caller);
        }
        run(answer);
    });
}

void BusService::watchProperties(const QString &interface, std::function<QVariantMap()> snapshot)
{
    Watched &watched = m_watched[interface];
    watched.last = snapshot();
    watched.snapshot = std::move(snapshot);
}

void BusService::changed(const QString &interface)
{
    const auto it = m_watched.find(interface);
    if (it == m_watched.end() || it->pending)
        return;
    it->pending = true;
    QTimer::singleShot(0, this, [this, interface] { sendChanges(interface); });
}

std::optional<QVariantMap> BusService::properties(const QString &interface) const
{
    if (interface.isEmpty()) {
        QVariantMap all;
        for (const Watched &watched : m_watched)
            all.insert(watched.snapshot());
        return all;
    }
    const auto it = m_watched.constFind(interface);
    if (it == m_watched.cend())
        return std::nullopt;
    return it->snapshot();
}

void BusService::sendChanges(const QString &interface)
{
    Watched &watched = m_watched[interface];
    watched.pending = false;
    const QVariantMap now = watched.snapshot();
    QVariantMap changes;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (watched.last.value(it.key()) != it.value())
            changes.insert(it.key(), it.value());
    }
    watched.last = now;
    if (changes.isEmpty() || !m_published)
        return;
    // Addressed to each caller that passed the check, not broadcast: a
    // broadcast goes to whoever asks the bus for it, and a bus may let other
    // users in. The session bus dbus-daemon starts by default already refuses
    // other users' connections; one configured with <allow user="*"/> or
    // anonymous logins does not, and there the values (device names, volumes,
    // the panel's state) are no one else's business. A watcher of this user
    // becomes a recipient by calling once, as a property cache does with its
    // GetAll, and stays one until it leaves the bus; a bus monitor (busctl
    // monitor, dbus-monitor) sees these signals as it sees every message. A
    // bus that lets other users eavesdrop or monitor keeps nothing private,
    // replies included: that is its configuration's choice.
    for (const QString &recipient : std::as_const(m_recipients)) {
        QDBusMessage signal = QDBusMessage::createTargetedSignal(
            recipient, objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << interface << changes << QStringList();
        m_bus.send(signal);
    }
}
