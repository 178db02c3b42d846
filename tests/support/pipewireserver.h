/*
 * Runs a private PipeWire, WirePlumber, PipeWire's pulse server and a session bus, all in one
 * temporary folder. The constructor starts the bus first, then PipeWire, then the other two, and
 * waits for PipeWire's socket and a pulse answer. It does not report failure, so callers check
 * isRunning. The destructor stops them in reverse order. Everything else goes through pactl
 * against address(): sinkNames parses its short listing, and loadSink waits on that listing.
 */
#pragma once

// A private PipeWire with WirePlumber and PipeWire's pulse server, in a folder
// of its own and on a session bus of its own, for one test: reached through
// the pulse server's socket. Sinks are made through pactl, as a user would.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

class PipeWireServer
{
public:
    // All five programs must be on PATH; tests can use this to skip when any is missing.
    static bool installed()
    {
        for (const char *program : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pactl"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return false;
        }
        return true;
    }

    PipeWireServer()
    {
        const QDir dir(m_dir.path());
        for (const char *sub : {"run", "home", "config", "state", "data"})
            dir.mkdir(QString::fromLatin1(sub));
        // Leaves the runtime folder to its owner alone, as XDG_RUNTIME_DIR is expected to be.
        QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        // The daemon prints its address as its first line. If that line does not come within 5 s,
        // nothing else is started and isRunning stays false.
        if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(5000))
            return;
        const QString busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();

        // Points home and the XDG folders into the temporary folder. Removing these variables
        // keeps the children away from the user's own sound servers and display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        for (const char *name : {"PULSE_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        for (QProcess *p : {&m_pipewire, &m_wireplumber, &m_pulse}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            // Output is discarded, so no pipe fills up and stalls a child.
            p->setStandardOutputFile(QProcess::nullDevice());
        }
        m_pipewire.start(QStringLiteral("pipewire"), {});
        // WirePlumber and the pulse server need PipeWire's socket first. waitFor gives up silently
        // after 15 s.
        waitFor([&] { return QFile::exists(dir.filePath(QStringLiteral("run/pipewire-0"))); });
        m_wireplumber.start(QStringLiteral("wireplumber"), {});
        m_pulse.start(QStringLiteral("pipewire-pulse"), {});
        waitFor([&] { return !pactl({QStringLiteral("info")}).isEmpty(); });
    }

    ~PipeWireServer()
    {
        // Stops the children in reverse start order, with the bus last. Each one that ignores
        // terminate for 5 s is killed.
        for (QProcess *p : {&m_pulse, &m_wireplumber, &m_pipewire, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    bool isRunning() const { return !pactl({QStringLiteral("info")}).isEmpty(); }
    // The pulse server's socket, under the runtime folder.
    QString address() const { return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("run/pulse/native")); }

    QString pactl(const QStringList &args) const
    {
        QProcess p;
        // The result is empty when pactl fails or prints nothing within 5 s.
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Loads a module and waits until the sink it makes is listed.
    QString loadSink(const QString &sinkName, const QStringList &module)
    {
        // The sink appears asynchronously, so this waits for its name. The module index is
        // returned even if the sink never shows.
        const QString index = pactl(QStringList{QStringLiteral("load-module")} + module);
        waitFor([&] { return sinkNames().contains(sinkName); });
        return index;
    }

    QStringList sinkNames() const
    {
        QStringList names;
        // Each line is tab-separated, with the name second: "47\tout\t…" gives "out". An empty
        // listing gives one empty name.
        for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).split(u'\n'))
            names << line.section(u'\t', 1, 1);
        return names;
    }

private:
    // Polls every 20 ms for up to 15 s, blocking the thread without running any event loop.
    template <typename F>
    static void waitFor(F condition)
    {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 15000)
            QThread::msleep(20);
    }

    // Declared first, so it is built before the processes and removed after them.
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_pipewire;
    QProcess m_wireplumber;
    QProcess m_pulse;
};
