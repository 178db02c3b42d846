// A stand-in for a desktop's screen-saver service on a private bus: it
// hands out cookies, forgets a client's inhibitions when the client leaves
// the bus, and lists what it holds. With --power-management it stands in
// for the power manager's inhibitor (Xfce's) instead.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>

class ScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    ScreenSaver() : m_watcher(new QDBusServiceWatcher(this))
    {
        m_watcher->setConnection(QDBusConnection::sessionBus());
        m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &client) {
            for (auto it = m_held.begin(); it != m_held.end();) {
                it = it->client == client ? m_held.erase(it) : std::next(it);
            }
        });
    }

    uint hold(const QString &client, const QString &application, const QString &reason)
    {
        m_watcher->addWatchedService(client);
        m_held.insert(++m_last, {client, application + u'|' + reason});
        return m_last;
    }
    void release(const QString &client, uint cookie)
    {
        // Only the client that holds a cookie may give it back.
        if (m_held.value(cookie).client == client)
            m_held.remove(cookie);
    }

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        return hold(message().service(), application, reason);
    }
    void UnInhibit(uint cookie) { release(message().service(), cookie); }
    QStringList Held() const
    {
        QStringList list;
        for (const auto &h : m_held)
            list.append(h.what);
        list.sort();
        return list;
    }

private:
    struct Hold
    {
        QString client;
        QString what;
    };
    QDBusServiceWatcher *m_watcher;
    QHash<uint, Hold> m_held;
    uint m_last = 0;
};

class PowerManagement : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")

public:
    explicit PowerManagement(ScreenSaver &holder) : m_holder(holder) {}

public slots:
    uint Inhibit(const QString &application, const QString &reason, const QDBusMessage &message)
    {
        return m_holder.hold(message.service(), application, reason);
    }
    void UnInhibit(uint cookie, const QDBusMessage &message) { m_holder.release(message.service(), cookie); }
    QStringList Held() const { return m_holder.Held(); }

private:
    ScreenSaver &m_holder;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScreenSaver saver;
    PowerManagement power(saver);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const bool pm = app.arguments().contains(QStringLiteral("--power-management"));
    const bool ok = pm ? bus.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), &power,
                                            QDBusConnection::ExportAllSlots)
                             && bus.registerService(QStringLiteral("org.freedesktop.PowerManagement"))
                       : bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                            QDBusConnection::ExportAllSlots)
                             && bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    return ok ? app.exec() : 1;
}

#include "fakescreensaver.moc"
