/*
 * Runs a pulseaudio process whose home, runtime and config folders all lie inside one temporary
 * folder, so a test gets a server apart from the user's own. The constructor starts it with the
 * given modules. start() clears any old socket, launches the server with an anonymous
 * native-protocol socket at run/native, then polls until that file exists and pactl info answers.
 * setModules() only takes effect on the next start(), so a restart with other modules is stop(),
 * setModules(), start().
 */
#pragma once

// A private PulseAudio server in a folder of its own, for tests and
// benchmarks: started with the given modules, reached through its socket.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

class PulseServer
{
public:
    explicit PulseServer(const QStringList &modules)
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_modules = modules;
        start();
    }
    ~PulseServer() { stop(); }

    void start()
    {
        QStringList args{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit=no"),
                         QStringLiteral("--log-target=stderr"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket()};
        for (const QString &m : std::as_const(m_modules))
            args << QStringLiteral("--load=") + m;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A socket file left by an earlier run, for example after crash(), would end the first
        // wait below at once.
        QFile::remove(socket());
        m_process.start(QStringLiteral("pulseaudio"), args);
        QElapsedTimer t;
        t.start();
        // Both waits share one 10 s timer; on timeout start() just returns, so a caller only
        // learns of a failure when pactl() gives nothing back.
        while (!QFile::exists(socket()) && t.elapsed() < 10000)
            QThread::msleep(20);
        // The socket appears a moment before the server answers on it.
        while (t.elapsed() < 10000 && pactl({QStringLiteral("info")}).isEmpty())
            QThread::msleep(20);
    }

    void stop()
    {
        // A process that never started or was already killed by crash() is left alone, so the
        // destructor's call does nothing then.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // SIGTERM first, then SIGKILL if the server is still running after 5 s.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // The modules of the next start.
    void setModules(const QStringList &modules) { m_modules = modules; }
    // A server that is connected but stops answering, and back.
    void pause() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }
    void crash()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString socket() const { return m_dir.filePath(QStringLiteral("run/native")); }
    QString address() const { return QStringLiteral("unix:") + socket(); }

    // Returns the trimmed standard output: empty when pactl fails, prints nothing or takes over 5
    // s, which start() reads as the server not answering yet.
    QString pactl(const QStringList &args) const
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

private:
    QTemporaryDir m_dir;
    QStringList m_modules;
    QProcess m_process;
};
