// A stand-in for logind's manager on a private system bus. Inhibit hands out
// the write end of a pipe and keeps the read end, so that it sees when the
// last copy of its descriptor closes; Calls lists the calls made since the
// last Reset ("what|who|why|mode"), Open counts the inhibitions whose
// descriptor is still open somewhere. --refuse WHAT refuses that kind with
// an error; --lid-closed makes the LidClosed property true.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class Manager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(bool LidClosed READ lidClosed)

public:
    QStringList refused;
    bool closed = false;

    bool lidClosed() const { return closed; }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        m_calls.append(QStringList{what, who, why, mode}.join(u'|'));
        int ends[2];
        if (refused.contains(what) || ::pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Permission denied"));
            return {};
        }
        m_readEnds.append(ends[0]);
        QDBusUnixFileDescriptor given(ends[1]); // a copy
        ::close(ends[1]);
        return given;
    }
    QStringList Calls() const { return m_calls; }
    void Reset() { m_calls.clear(); }
    int Open()
    {
        // A pipe whose every write end has closed reads as hung up.
        for (qsizetype i = m_readEnds.size() - 1; i >= 0; --i) {
            pollfd p{m_readEnds[i], POLLIN, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP)) {
                ::close(m_readEnds[i]);
                m_readEnds.removeAt(i);
            }
        }
        return int(m_readEnds.size());
    }

private:
    QStringList m_calls;
    QList<int> m_readEnds;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    Manager manager;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--refuse"))
            manager.refused.append(args[i + 1]);
    }
    manager.closed = args.contains(QStringLiteral("--lid-closed"));
    QDBusConnection bus = QDBusConnection::systemBus();
    const bool ok = bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
                    && bus.registerService(QStringLiteral("org.freedesktop.login1"));
    return ok ? app.exec() : 1;
}

#include "fakelogin1.moc"
