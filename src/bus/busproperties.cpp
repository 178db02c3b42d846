#include "busproperties.h"

#include "busobject.h"
#include "common/clitext.h"

#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace {
const QString unknownInterface = QDBusError::errorString(QDBusError::UnknownInterface);
const QString unknownProperty = QDBusError::errorString(QDBusError::UnknownProperty);

QString noInterfaceText(const QString &interface)
{
    return QStringLiteral("no interface with properties named \"%1\"").arg(CliText::excerpt(interface));
}

QString noPropertyText(const QString &interface, const QString &name)
{
    return QStringLiteral("no property \"%1\" in %2").arg(CliText::excerpt(name), CliText::excerpt(interface));
}
} // namespace

BusProperties::BusProperties(BusObject &object, const QString &path)
    : QDBusAbstractAdaptor(&object), m_object(object), m_path(path), m_leaving(new QDBusServiceWatcher(this))
{
    setAutoRelaySignals(false);
    m_leaving->setConnection(object.bus());
    m_leaving->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_leaving, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &name) {
        m_recipients.remove(name);
        m_leaving->removeWatchedService(name);
    });
    connect(&object, &BusObject::callerAccepted, this, [this](const QString &caller) {
        if (m_recipients.contains(caller))
            return;
        m_recipients.insert(caller);
        m_leaving->addWatchedService(caller);
    });
}

void BusProperties::add(const QString &interface, std::function<QVariantMap()> snapshot)
{
    Watched &watched = m_watched[interface];
    watched.last = snapshot();
    watched.snapshot = std::move(snapshot);
}

void BusProperties::changed(const QString &interface)
{
    const auto it = m_watched.find(interface);
    if (it == m_watched.end() || it->pending)
        return;
    it->pending = true;
    QTimer::singleShot(0, this, [this, interface] { sendChanges(interface); });
}

std::optional<QVariantMap> BusProperties::values(const QString &interface) const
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

void BusProperties::sendChanges(const QString &interface)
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
    if (changes.isEmpty())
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
            recipient, m_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << interface << changes << QStringList();
        m_object.bus().send(signal);
    }
}

QDBusVariant BusProperties::Get(const QString &interface, const QString &name)
{
    m_object.answerLater([this, interface, name](const BusCall &call) {
        const std::optional<QVariantMap> all = values(interface);
        if (!all)
            return call.fail(unknownInterface, noInterfaceText(interface));
        const auto it = all->constFind(name);
        if (it == all->cend())
            return call.fail(unknownProperty, noPropertyText(interface, name));
        call.reply({QVariant::fromValue(QDBusVariant(*it))});
    });
    return {};
}

QVariantMap BusProperties::GetAll(const QString &interface)
{
    m_object.answerLater([this, interface](const BusCall &call) {
        const std::optional<QVariantMap> all = values(interface);
        if (!all)
            return call.fail(unknownInterface, noInterfaceText(interface));
        call.reply({*all});
    });
    return {};
}

void BusProperties::Set(const QString &interface, const QString &name, const QDBusVariant &)
{
    m_object.answerLater([this, interface, name](const BusCall &call) {
        const std::optional<QVariantMap> all = values(interface);
        if (!all)
            return call.fail(unknownInterface, noInterfaceText(interface));
        if (!all->contains(name))
            return call.fail(unknownProperty, noPropertyText(interface, name));
        call.fail(QDBusError::errorString(QDBusError::PropertyReadOnly),
                  QStringLiteral("%1 is read-only").arg(CliText::excerpt(name)));
    });
}
