#include "cliclient.h"

#include "common/businterface.h"
#include "common/clitext.h"
#include "common/version.h"
#include "deskproxy.h"
#include "displaysproxy.h"
#include "panelproxy.h"
#include "pocketproxy.h"
#include "soundproxy.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QRegularExpression>

using CommandLine::ExitCode;

namespace {

// A monitor that never answers keeps a list waiting three seconds; a sync
// waits for the sound server.
constexpr int callTimeoutMs = 15000;

const QString notRunning = QStringLiteral(
    "Tavlo is not running. Start it with `tavlo` (or `tavlo --simulate` for the demo machine), then try again.");

// Qt turns a reply whose types don't begin as expected into an error of its
// own, which names what came: "Unexpected reply signature: got "a(is)", ...".
QString receivedSignature(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.signature();
    static const QRegularExpression got(QStringLiteral("got \"([^\"]*)\""));
    return got.match(reply.errorMessage()).captured(1);
}

} // namespace

CliClient::CliClient(QDBusConnection bus, QTextStream &out, QTextStream &err)
    : m_bus(std::move(bus)), m_out(out), m_err(err)
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

CliClient::~CliClient() = default;

template <typename Proxy>
Proxy &CliClient::proxy(std::unique_ptr<Proxy> &made)
{
    if (!made) {
        made = std::make_unique<Proxy>(BusInterface::serviceName, BusInterface::objectPath, m_bus);
        made->setTimeout(callTimeoutMs);
    }
    return *made;
}

DisplaysProxy &CliClient::displays()
{
    return proxy(m_displays);
}

SoundProxy &CliClient::sound()
{
    return proxy(m_sound);
}

DeskProxy &CliClient::desk()
{
    return proxy(m_desk);
}

PocketProxy &CliClient::pocket()
{
    return proxy(m_pocket);
}

PanelProxy &CliClient::panel()
{
    return proxy(m_panel);
}

ExitCode CliClient::run(const CommandLine::Request &request)
{
    if (request.command == QLatin1String("help")) {
        m_out << CommandLine::help(request.word);
        return ExitCode::Ok;
    }
    if (request.command == QLatin1String("version")) {
        if (request.json)
            printJson(QVariantMap{{QStringLiteral("version"), tavloVersion()}});
        else
            m_out << "tavlo " << tavloVersion() << '\n';
        return ExitCode::Ok;
    }
    return CommandLine::find(request.command)->run(*this, request);
}

bool CliClient::done(QDBusPendingReply<> reply, const QString &method)
{
    return answered(reply, QString(), method, {});
}

bool CliClient::fail(ExitCode code)
{
    m_failure = code;
    return false;
}

bool CliClient::answered(QDBusPendingCall call, const QString &signature, const QString &method,
                         const QString &noDevice)
{
    if (!m_bus.isConnected()) {
        m_err << "tavlo: no session bus to reach Tavlo on. " << notRunning << Qt::endl;
        return fail(ExitCode::NotRunning);
    }
    call.waitForFinished();
    const QDBusMessage reply = call.reply();
    const QString name = reply.errorName();
    // Another program, or another version, may hold the name: what it
    // answers is taken only in exactly the types asked for.
    if ((reply.type() == QDBusMessage::ReplyMessage && reply.signature() != signature)
        || name == QDBusError::errorString(QDBusError::InvalidSignature)) {
        m_err << "tavlo: the program that holds " << BusInterface::serviceName << " on the bus answered " << method
              << " with \"" << CliText::plain(receivedSignature(reply)) << "\" instead of \"" << signature
              << "\"; it is not this version of Tavlo" << Qt::endl;
        return fail(ExitCode::Failed);
    }
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (name == QDBusError::errorString(QDBusError::ServiceUnknown)
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        m_err << "tavlo: " << notRunning << Qt::endl;
        return fail(ExitCode::NotRunning);
    }
    m_err << "tavlo: "
          << CliText::plain(name == BusInterface::noSuchDevice && !noDevice.isEmpty() ? noDevice : reply.errorMessage())
          << Qt::endl;
    if (name == BusInterface::noSuchDevice || name == BusInterface::ambiguous || name == BusInterface::invalidArgs)
        return fail(ExitCode::Usage);
    return fail(ExitCode::Failed);
}

void CliClient::printJson(const QVariant &value)
{
    m_out << CliText::json(QJsonDocument::fromVariant(value));
}

int runCommandLine(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Qt turns bytes that are not UTF-8 into U+FFFD, which names no file or
    // device; names travel the bus as UTF-8 only, so such a one can't be passed.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!argument.isValidUtf8()) {
            err << "tavlo: \"" << CliText::plainBytes(argument)
                << "\" is not valid UTF-8, and Tavlo takes names only in UTF-8: a file named in another encoding "
                   "can't be passed (rename it); nothing was done"
                << Qt::endl;
            return int(ExitCode::Usage);
        }
    }
    const CommandLine::Parsed parsed = CommandLine::parse(arguments);
    if (!parsed.request) {
        err << "tavlo: " << CliText::plain(parsed.error) << "\nTry `tavlo --help`." << Qt::endl;
        return int(ExitCode::Usage);
    }
    CliClient client(QDBusConnection::sessionBus(), out, err);
    const ExitCode code = client.run(*parsed.request);
    out.flush();
    // A full disk, say: a script must not take a result it never got as done.
    if (out.status() != QTextStream::Ok) {
        err << "tavlo: could not write the output: " << out.device()->errorString() << Qt::endl;
        return int(ExitCode::Failed);
    }
    return int(code);
}
