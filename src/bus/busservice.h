#pragma once

#include "busdesk.h"
#include "busdisplays.h"
#include "busobject.h"
#include "buspanel.h"
#include "buspocket.h"
#include "bussound.h"
#include "common/businterface.h"

class BusProperties;
struct BusModels;

// The running Tavlo on the session bus: com.tavlo.Tavlo at /com/tavlo/Tavlo,
// one interface per tab of the panel, each defined in its XML file in
// interfaces/. Every call goes through the model operations the panel uses,
// so the panel shows what a script did.
//
// Qt's adaptors, generated from the XML at build time, call the methods of
// the object they are exported on: this one, whose base classes are the
// interfaces, one each (BusSound, BusDisplays, ...), so that the compiler
// checks every method against its definition. The properties each interface
// describes are read from its properties() by BusProperties, which answers
// before Qt would ask the adaptors' own.
class BusService : public BusObject,
                   public BusSound,
                   public BusDisplays,
                   public BusDesk,
                   public BusPocket,
                   public BusPanel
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

private:
    // Adds the interface that Adaptor was generated for, implemented by the
    // base class Facet.
    template <typename Adaptor, typename Facet>
    void add();

    BusProperties *m_properties;
    bool m_published = false;
    bool m_ownsName = false;
};
