#include "busproperties.h"

#include "busservice.h"
#include "common/clitext.h"

#include <QDBusError>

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

BusProperties::BusProperties(BusService &service) : QDBusAbstractAdaptor(&service), m_service(service)
{
    setAutoRelaySignals(false);
}

QDBusVariant BusProperties::Get(const QString &interface, const QString &name)
{
    m_service.accept([this, interface, name](const BusCall &call) {
        const std::optional<QVariantMap> values = m_service.properties(interface);
        if (!values)
            return call.fail(unknownInterface, noInterfaceText(interface));
        const auto it = values->constFind(name);
        if (it == values->cend())
            return call.fail(unknownProperty, noPropertyText(interface, name));
        call.reply({QVariant::fromValue(QDBusVariant(*it))});
    });
    return {};
}

QVariantMap BusProperties::GetAll(const QString &interface)
{
    m_service.accept([this, interface](const BusCall &call) {
        const std::optional<QVariantMap> values = m_service.properties(interface);
        if (!values)
            return call.fail(unknownInterface, noInterfaceText(interface));
        call.reply({*values});
    });
    return {};
}

void BusProperties::Set(const QString &interface, const QString &name, const QDBusVariant &)
{
    m_service.accept([this, interface, name](const BusCall &call) {
        const std::optional<QVariantMap> values = m_service.properties(interface);
        if (!values)
            return call.fail(unknownInterface, noInterfaceText(interface));
        if (!values->contains(name))
            return call.fail(unknownProperty, noPropertyText(interface, name));
        call.fail(QDBusError::errorString(QDBusError::PropertyReadOnly),
                  QStringLiteral("%1 is read-only").arg(CliText::excerpt(name)));
    });
}
