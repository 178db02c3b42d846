#pragma once

#include "busobject.h"

#include <QVariantMap>
#include <functional>

// One interface of the bus service, a base class of BusService: the adaptor
// generated from the interface's XML calls the service's methods, and those
// of this interface are this class's. A method answers its call later,
// through answerLater, and the interface's properties() are what
// org.freedesktop.DBus.Properties reads.
class BusFacet
{
public:
    BusFacet(const BusFacet &) = delete;
    BusFacet &operator=(const BusFacet &) = delete;

protected:
    explicit BusFacet(BusObject &object) : m_object(object) {}
    ~BusFacet() = default;

    void answerLater(std::function<void(const BusCall &)> run) const { m_object.answerLater(std::move(run)); }
    // The interface's properties may have changed: PropertiesChanged follows
    // for those that did.
    void changed() const
    {
        if (m_changed)
            m_changed();
    }
    // For connections and timers: lives as long as the service.
    QObject *context() const { return &m_object; }

private:
    friend class BusService;
    BusObject &m_object;
    std::function<void()> m_changed;
};
