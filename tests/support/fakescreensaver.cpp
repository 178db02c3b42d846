// A stand-in for a desktop's screen-saver service on a private bus: it
// hands out cookies, forgets a client's inhibitions when the client leaves
// the bus, and lists what it holds. With --power-management it stands in
// for the power manager's inhibitor (Xfce's) instead. How it answers an
// Inhibit: --refuse with an error, --silent never, --late MS after MS
// milliseconds (and only then does it hold).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QTimer>

namespace {

// How every Inhibit is answered; set once in main and read by both exported classes.
enum class Answer { AtOnce, Refuse, Silent, Late };
Answer answer = Answer::AtOnce;
// Delay before a Late answer. Only when the timer fires is the hold made.
int lateMs = 0;

} // namespace

class ScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Watches only for names leaving the session bus. When a client's name goes, every hold with
    // that client is erased; erase returns the next iterator, which keeps the loop valid.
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

    // Answers an Inhibit the way this stand-in was told to.
    uint inhibit(const QDBusMessage &message, const QString &application, const QString &reason)
    {
        // Inhibit has already set a delayed reply for every case but AtOnce, so the 0 returned by
        // those branches is never sent.
        switch (answer) {
        case Answer::AtOnce:
            return hold(message.service(), application, reason);
        case Answer::Refuse:
            // Sends the error itself on the session bus.
            QDBusConnection::sessionBus().send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                                        QStringLiteral("inhibiting is not allowed")));
            return 0;
        case Answer::Silent:
            m_unanswered.append(message); // kept, so no automatic reply goes out either
            return 0;
        case Answer::Late:
            // Keeps copies of the call and its arguments. After lateMs the hold is made and its
            // cookie is sent as the reply, so Held lists it only from then on.
            QTimer::singleShot(lateMs, this, [this, message, application, reason] {
                QDBusConnection::sessionBus().send(message.createReply(hold(message.service(), application, reason)));
            });
            return 0;
        }
        return 0;
    }

    // Cookies count up from 1, so the first is 1 and 0 never names a hold. what joins application
    // and reason, e.g. "tavlo" and "video" give "tavlo|video".
    uint hold(const QString &client, const QString &application, const QString &reason)
    {
        m_watcher->addWatchedService(client);
        m_held.insert(++m_last, {client, application + u'|' + reason});
        return m_last;
    }
    // An unknown cookie, or one held by another client, leaves m_held as it is.
    void release(const QString &client, uint cookie)
    {
        // Only the client that holds a cookie may give it back.
        if (m_held.value(cookie).client == client)
            m_held.remove(cookie);
    }

public slots:
    // A delayed reply stops QtDBus from sending the return value. inhibit then replies itself
    // (Refuse, Late) or never (Silent).
    uint Inhibit(const QString &application, const QString &reason)
    {
        if (answer != Answer::AtOnce)
            setDelayedReply(true);
        return inhibit(message(), application, reason);
    }
    // message().service() is the caller's unique bus name.
    void UnInhibit(uint cookie) { release(message().service(), cookie); }
    // Sorted, so tests compare a fixed order instead of the hash's.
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
    // Keyed by cookie.
    QHash<uint, Hold> m_held;
    QList<QDBusMessage> m_unanswered;
    uint m_last = 0;
};

// Stands in for the power manager's interface while sharing the ScreenSaver's holds, cookies and
// answer mode.
class PowerManagement : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")

public:
    explicit PowerManagement(ScreenSaver &holder) : m_holder(holder) {}

public slots:
    // A trailing QDBusMessage parameter is filled by QtDBus with the incoming call and is not part
    // of the method's D-Bus signature. It stands in for QDBusContext, which this class lacks.
    uint Inhibit(const QString &application, const QString &reason, const QDBusMessage &message)
    {
        if (answer != Answer::AtOnce)
            message.setDelayedReply(true);
        return m_holder.inhibit(message, application, reason);
    }
    void UnInhibit(uint cookie, const QDBusMessage &message) { m_holder.release(message.service(), cookie); }
    QStringList Held() const { return m_holder.Held(); }

private:
    ScreenSaver &m_holder;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // --refuse takes precedence over --silent, and --silent over --late. --late needs a following
    // value; a value that is not a number gives 0 ms.
    if (args.contains(QStringLiteral("--refuse")))
        answer = Answer::Refuse;
    else if (args.contains(QStringLiteral("--silent")))
        answer = Answer::Silent;
    else if (const qsizetype late = args.indexOf(QStringLiteral("--late")); late > 0 && late + 1 < args.size()) {
        answer = Answer::Late;
        lateMs = args[late + 1].toInt();
    }
    ScreenSaver saver;
    PowerManagement power(saver);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only one path and service are registered per run. Under --power-management, saver still
    // holds the state but is not itself exported.
    const bool pm = app.arguments().contains(QStringLiteral("--power-management"));
    const bool ok = pm ? bus.registerObject(QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), &power,
                                            QDBusConnection::ExportAllSlots)
                             && bus.registerService(QStringLiteral("org.freedesktop.PowerManagement"))
                       : bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                            QDBusConnection::ExportAllSlots)
                             && bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    // Exits with 1 when the object or name could not be registered, e.g. when the name is already
    // taken.
    return ok ? app.exec() : 1;
}

#include "fakescreensaver.moc"
