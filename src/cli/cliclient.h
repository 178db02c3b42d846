#pragma once

#include "commandline.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QTextStream>
#include <memory>
#include <optional>

class DeskProxy;
class DisplaysProxy;
class PanelProxy;
class PocketProxy;
class SoundProxy;

// Runs one command against the Tavlo on the bus, through proxies generated
// from the interfaces' XML. The commands print their results to out:
// aligned text for people, JSON with --json; the reason of a failure goes
// to err.
class CliClient
{
public:
    CliClient(QDBusConnection bus, QTextStream &out, QTextStream &err);
    ~CliClient();

    CommandLine::ExitCode run(const CommandLine::Request &request);

    // Each made at its first use: a proxy asks the bus for Tavlo's name.
    DisplaysProxy &displays();
    SoundProxy &sound();
    DeskProxy &desk();
    PocketProxy &pocket();
    PanelProxy &panel();

    // Waits for the reply of method ("Sound.SetVolume") and gives its value
    // when it is what this Tavlo answers. Otherwise nothing: the reason is
    // on err, and failure() is how the command ends. noDevice, when given,
    // stands for Tavlo's words when the device named is not there.
    template <typename T>
    std::optional<T> value(QDBusPendingReply<T> reply, const QString &method, const QString &noDevice = {})
    {
        if (!answered(reply, QString::fromLatin1(QDBusMetaType::typeToSignature(QMetaType::fromType<T>())), method,
                      noDevice))
            return std::nullopt;
        return reply.value();
    }
    // The same for a method that answers nothing.
    bool done(QDBusPendingReply<> reply, const QString &method);
    CommandLine::ExitCode failure() const { return m_failure; }

    QTextStream &out() { return m_out; }
    QTextStream &err() { return m_err; }
    void printJson(const QVariant &value);

private:
    bool answered(QDBusPendingCall call, const QString &signature, const QString &method, const QString &noDevice);
    bool fail(CommandLine::ExitCode code);
    template <typename Proxy>
    Proxy &proxy(std::unique_ptr<Proxy> &made);

    QDBusConnection m_bus;
    QTextStream &m_out;
    QTextStream &m_err;
    CommandLine::ExitCode m_failure = CommandLine::ExitCode::Failed;
    std::unique_ptr<DisplaysProxy> m_displays;
    std::unique_ptr<SoundProxy> m_sound;
    std::unique_ptr<DeskProxy> m_desk;
    std::unique_ptr<PocketProxy> m_pocket;
    std::unique_ptr<PanelProxy> m_panel;
};

// The entry of `tavlo COMMAND`: no GUI, only the bus.
int runCommandLine(int argc, char *argv[]);
