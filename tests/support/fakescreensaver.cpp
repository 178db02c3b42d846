// A stand-in for a desktop's screen-saver service on a private bus: it
// hands out cookies, forgets a client's inhibitions when the client leaves
// the bus, and lists what it holds.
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

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        const QString client = message().service();
        m_watcher->addWatchedService(client);
        m_held.insert(++m_last, {client, application + u'|' + reason});
        return m_last;
    }
    void UnInhibit(uint cookie)
    {
        // Only the client that holds a cookie may give it back.
        if (m_held.value(cookie).client == message().service())
            m_held.remove(cookie);
    }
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScreenSaver saver;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
        return 1;
    return app.exec();
}

#include "fakescreensaver.moc"
