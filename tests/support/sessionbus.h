#pragma once

// A private session bus for one test or benchmark, and a Tavlo on it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

class SessionBus
{
public:
    // Every: a bus that lets every user connect, which the session bus
    // dbus-daemon starts by default does not, for callers of another user
    // (run through setpriv). No one may eavesdrop on it.
    enum class Users { Own, Every };
    // System: a bus that stands in for the system bus (logind's), of this
    // user alone; its programs find it through DBUS_SYSTEM_BUS_ADDRESS.
    enum class Type { Session, System };

    explicit SessionBus(Users users = Users::Own, Type type = Type::Session)
    {
        QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--print-address")};
        if (users == Users::Every || type == Type::System) {
            if (users == Users::Every)
                QFile::setPermissions(m_open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                         | QFile::ExeOther);
            QFile config(m_open.filePath(QStringLiteral("bus.conf")));
            if (!config.open(QIODevice::WriteOnly))
                return;
            config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%2</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                             .arg(m_open.filePath(QStringLiteral("bus")),
                                  type == Type::System ? QStringLiteral("system") : QStringLiteral("session"))
                             .toUtf8());
            config.close();
            arguments.prepend(QStringLiteral("--config-file=") + config.fileName());
        } else {
            arguments.prepend(QStringLiteral("--session"));
        }
        m_daemon.start(QStringLiteral("dbus-daemon"), arguments);
        if (m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        stopTavlo();
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    QString address() const { return m_address; }

    // What a program on this bus needs; a runtime folder of its own keeps
    // the instance socket apart from any other Tavlo, and a configuration
    // folder of its own keeps the setup the test makes out of the user's.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        return env;
    }

    // Starts `tavlo --simulate` on the bus and waits until it holds its name.
    bool startTavlo(const QString &program)
    {
        m_tavlo.setProcessEnvironment(environment());
        m_tavlo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tavlo.start(program, {QStringLiteral("--simulate")});
        if (!m_tavlo.waitForStarted(10000))
            return false;
        const QString name = QStringLiteral("bus-watch-%1").arg(quintptr(this));
        bool owned = false;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
            QElapsedTimer waited;
            waited.start();
            while (!(owned = bus.interface()->isServiceRegistered(QStringLiteral("com.tavlo.Tavlo")))
                   && waited.elapsed() < 20000 && m_tavlo.state() == QProcess::Running)
                QThread::msleep(50);
        }
        QDBusConnection::disconnectFromBus(name);
        return owned;
    }

    // Ends Tavlo as the session does: true when it went on SIGTERM.
    bool stopTavlo()
    {
        if (m_tavlo.state() == QProcess::NotRunning)
            return true;
        m_tavlo.terminate();
        if (m_tavlo.waitForFinished(10000))
            return true;
        m_tavlo.kill();
        m_tavlo.waitForFinished(5000);
        return false;
    }

    QProcess &tavlo() { return m_tavlo; }

private:
    QProcess m_daemon;
    QProcess m_tavlo;
    QString m_address;
    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    // The socket of a bus for every user, where they can reach it.
    QTemporaryDir m_open;
};
