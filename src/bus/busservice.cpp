/*
 * Assembles the bus service: one object inherits every interface facet, gets one generated adaptor
 * per interface, and shares a BusProperties that answers property reads and change signals for all
 * of them. publish() exports the object and claims the name, and the destructor undoes whichever
 * of those succeeded.
 */
#include "busservice.h"

#include "busmodels.h"
#include "busproperties.h"
#include "deskadaptor.h"
#include "displaysadaptor.h"
#include "paneladaptor.h"
#include "pocketadaptor.h"
#include "soundadaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>

BusService::BusService(const QDBusConnection &bus, const BusModels &models, QObject *parent)
    : BusObject(bus, parent),
      BusSound(*this, models.audio),
      BusDisplays(*this, models.displays, models.screens),
      BusDesk(*this, models.keepAwake, models.keyboardLock, models.inputMute, models.texts),
      BusPocket(*this, models.pocket),
      BusPanel(*this, models.panel, models.content),
      m_properties(new BusProperties(*this, objectPath))
{
    // Lists of maps, as the Sound methods and the Outputs property return, must be registered with
    // QtDBus before they can be marshalled.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    add<DisplaysAdaptor, BusDisplays>();
    add<SoundAdaptor, BusSound>();
    add<DeskAdaptor, BusDesk>();
    add<PocketAdaptor, BusPocket>();
    add<PanelAdaptor, BusPanel>();
}

BusService::~BusService()
{
    if (m_ownsName)
        bus().unregisterService(serviceName);
    if (m_published)
        bus().unregisterObject(objectPath);
}

template <typename Adaptor, typename Facet>
void BusService::add()
{
    // The name comes from the adaptor's "D-Bus Interface" class info, so it matches what the
    // adaptor exports.
    const QString interface = QString::fromLatin1(
        Adaptor::staticMetaObject.classInfo(Adaptor::staticMetaObject.indexOfClassInfo("D-Bus Interface")).value());
    new Adaptor(this);
    Facet &facet = *this;
    m_properties->add(interface, [&facet] { return facet.properties(); });
    // Each facet's changed() thus forwards to BusProperties with its own interface name.
    facet.m_changed = [properties = m_properties, interface] { properties->changed(interface); };
}

bool BusService::publish()
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return false;
    // Registration happens only once; a later publish() skips straight to asking for the name
    // again.
    if (!m_published)
        m_published = connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    if (!m_published)
        return false;
    // Without queueing: a second Tavlo (the demo beside the real one) must
    // not take over the name when the first quits.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    m_ownsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return m_ownsName;
}
