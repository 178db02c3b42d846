#pragma once

#include "platform/powerassertions.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

struct xcb_connection_t;

// Keeps the display awake through every mechanism that answers: the
// desktop's screen-saver inhibitor, the power-management inhibitor and an
// X screen-saver suspend on a connection of our own. Each is given back by
// the desktop or the X server when Tavlo dies, so nothing outlives it.
// Calls to the bus never wait: cookies are kept as they come in.
class Inhibitors : public QObject, public PowerAssertions
{
    Q_OBJECT
public:
    explicit Inhibitors(QDBusConnection bus, bool useX11, QObject *parent = nullptr);
    ~Inhibitors() override;

    int createAssertion(const QVariantMap &properties, uint32_t &id) override;
    void releaseAssertion(uint32_t id) override;

    // The bus services seen running, for the tests.
    QStringList services() const;

signals:
    // A bus call of an assertion has been answered.
    void answered();

private:
    struct Service
    {
        QString name;
        QString path;
        QString interface;
        bool running = false;
    };
    struct Held
    {
        QHash<QString, uint32_t> cookies; // bus service -> cookie
        int pending = 0;
        QString reason;
    };

    void watch(Service &service);
    void inhibit(uint32_t id, const Service &service, const QString &reason);
    void uninhibit(const QString &service, uint32_t cookie);
    void serviceChanged(const QString &name, bool running, bool newOwner);
    const Service *service(const QString &name) const;
    void suspendX(bool suspend);

    QDBusConnection m_bus;
    QList<Service> m_services;
    QHash<uint32_t, Held> m_held;
    uint32_t m_next = 1;
    xcb_connection_t *m_x = nullptr;
    bool m_xScreenSaver = false;
    int m_xSuspends = 0;
};
