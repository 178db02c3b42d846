#include "cliclient.h"

#include "common/businterface.h"
#include "common/clitext.h"
#include "common/devicepick.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <cstdio>

using CommandLine::ExitCode;

namespace {

// A monitor that never answers keeps a list waiting three seconds; a sync
// waits for the sound server.
constexpr int callTimeoutMs = 15000;

QList<QVariantMap> mapsOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        QList<QVariantMap> list;
        value.value<QDBusArgument>() >> list;
        return list;
    }
    return value.value<QList<QVariantMap>>();
}

QVariantMap mapOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return value.toMap();
}

int percentOf(const QVariant &level)
{
    return qRound(std::clamp(level.toDouble(), 0.0, 1.0) * 100);
}

// What each method answers with; a program that answers otherwise holds the
// name but is not this Tavlo.
const QString rowsReply = QStringLiteral("aa{sv}");
const QString stateReply = QStringLiteral("a{sv}");

// Why no device was picked: a lone number too big for a level was most
// likely meant as one.
QString pickFailure(const DevicePick::Pick &pick, const QString &kind, const QString &selector)
{
    if (pick.outcome == DevicePick::Outcome::None && CommandLine::looksLikeAmount(selector))
        return QStringLiteral("\"%1\" is not a percent from 0 to 100, and no %2 has that number").arg(selector, kind);
    return DevicePick::failureText(pick, kind, selector);
}

const QString notRunning = QStringLiteral(
    "Tavlo is not running. Start it with `tavlo` (or `tavlo --simulate` for the demo machine), then try again.");

} // namespace

CliClient::CliClient(QDBusConnection bus, QTextStream &out, QTextStream &err)
    : m_bus(std::move(bus)), m_out(out), m_err(err)
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

CliClient::Answer CliClient::call(const QString &interface, const QString &method, const QString &signature,
                                  const QVariantList &arguments)
{
    if (!m_bus.isConnected()) {
        m_err << "tavlo: no session bus to reach Tavlo on. " << notRunning << Qt::endl;
        return {ExitCode::NotRunning, {}};
    }
    QDBusMessage message = QDBusMessage::createMethodCall(BusInterface::serviceName, BusInterface::objectPath,
                                                          QStringLiteral("com.tavlo.Tavlo.") + interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == signature)
        return {ExitCode::Ok, reply.arguments()};
    if (reply.type() == QDBusMessage::ReplyMessage) {
        m_err << "tavlo: the program that holds " << BusInterface::serviceName << " on the bus answered " << interface
              << '.' << method << " with \"" << CliText::plain(reply.signature()) << "\" instead of \"" << signature
              << "\"; it is not this version of Tavlo" << Qt::endl;
        return {ExitCode::Failed, {}};
    }
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        m_err << "tavlo: " << notRunning << Qt::endl;
        return {ExitCode::NotRunning, {}};
    }
    m_err << "tavlo: " << CliText::plain(reply.errorMessage()) << Qt::endl;
    if (name == BusInterface::noSuchDevice || name == BusInterface::ambiguous || name == BusInterface::invalidArgs)
        return {ExitCode::Usage, {}};
    return {ExitCode::Failed, {}};
}

ExitCode CliClient::run(const CommandLine::Request &request)
{
    const QString &name = request.command;
    if (name == QLatin1String("help")) {
        m_out << CommandLine::help(request.word);
        return ExitCode::Ok;
    }
    if (name == QLatin1String("displays") || name == QLatin1String("brightness"))
        return displays(request);
    if (name == QLatin1String("outputs") || name == QLatin1String("volume") || name == QLatin1String("output")
        || name == QLatin1String("sync"))
        return sound(request);
    if (name == QLatin1String("awake") || name == QLatin1String("lock") || name == QLatin1String("mic"))
        return desk(request);
    if (name == QLatin1String("pocket"))
        return pocket(request);
    return panel(request);
}

void CliClient::printJson(const QVariant &value)
{
    m_out << CliText::json(QJsonDocument::fromVariant(value));
}

void CliClient::printDisplays(const QList<QVariantMap> &rows, const QString &only, bool json)
{
    qsizetype chosen = -1;
    if (!only.isEmpty()) {
        QStringList names;
        for (const QVariantMap &row : rows)
            names.append(row.value(QStringLiteral("name")).toString());
        chosen = DevicePick::pick(names, only).index;
    }
    QVariantList list;
    QList<QStringList> lines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (chosen >= 0 && i != chosen)
            continue;
        const QVariantMap &row = rows[i];
        list.append(QVariantMap{{QStringLiteral("number"), int(i + 1)},
                                {QStringLiteral("id"), row.value(QStringLiteral("id"))},
                                {QStringLiteral("name"), row.value(QStringLiteral("name"))},
                                {QStringLiteral("kind"), row.value(QStringLiteral("kind"))},
                                {QStringLiteral("builtin"), row.value(QStringLiteral("builtin"))},
                                {QStringLiteral("level"), percentOf(row.value(QStringLiteral("level")))}});
        lines.append({QString::number(i + 1), row.value(QStringLiteral("name")).toString(),
                      row.value(QStringLiteral("kind")).toString(),
                      CliText::percent(row.value(QStringLiteral("level")).toDouble())});
    }
    if (json)
        printJson(QVariantMap{{QStringLiteral("displays"), list}});
    else
        m_out << CliText::table({QStringLiteral("#"), QStringLiteral("DISPLAY"), QStringLiteral("KIND"),
                                 QStringLiteral("LEVEL")},
                                lines);
}

ExitCode CliClient::displays(const CommandLine::Request &request)
{
    Answer answer;
    const auto &amount = request.amount;
    const double fraction = amount ? amount->percent / 100.0 : 0;
    if (!amount)
        answer = call(QStringLiteral("Displays"), QStringLiteral("List"), rowsReply);
    else if (request.device.isEmpty())
        answer = call(QStringLiteral("Displays"),
                      amount->relative ? QStringLiteral("StepAllBrightness") : QStringLiteral("SetAllBrightness"),
                      rowsReply, {fraction});
    else
        answer = call(QStringLiteral("Displays"),
                      amount->relative ? QStringLiteral("StepBrightness") : QStringLiteral("SetBrightness"), rowsReply,
                      {request.device, fraction});
    if (answer.code != ExitCode::Ok)
        return answer.code;
    const QList<QVariantMap> rows = mapsOf(answer.values.value(0));
    if (!request.device.isEmpty() && !amount) {
        QStringList names;
        for (const QVariantMap &row : rows)
            names.append(row.value(QStringLiteral("name")).toString());
        const DevicePick::Pick pick = DevicePick::pick(names, request.device);
        if (pick.outcome != DevicePick::Outcome::Found) {
            m_err << "tavlo: " << CliText::plain(pickFailure(pick, QStringLiteral("display"), request.device))
                  << Qt::endl;
            return ExitCode::Usage;
        }
    }
    printDisplays(rows, amount ? QString() : request.device, request.json);
    return ExitCode::Ok;
}

void CliClient::printOutputs(const QList<QVariantMap> &rows, const QString &only, bool json)
{
    qsizetype chosen = -1;
    if (!only.isEmpty()) {
        QStringList names;
        for (const QVariantMap &row : rows)
            names.append(row.value(QStringLiteral("name")).toString());
        chosen = DevicePick::pick(names, only).index;
    }
    QVariantList list;
    QList<QStringList> lines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (chosen >= 0 && i != chosen)
            continue;
        const QVariantMap &row = rows[i];
        const bool hasVolume = row.contains(QStringLiteral("volume"));
        list.append(QVariantMap{{QStringLiteral("number"), int(i + 1)},
                                {QStringLiteral("id"), row.value(QStringLiteral("id"))},
                                {QStringLiteral("name"), row.value(QStringLiteral("name"))},
                                {QStringLiteral("default"), row.value(QStringLiteral("default"))},
                                {QStringLiteral("volume"), hasVolume ? QVariant(percentOf(row.value(QStringLiteral("volume"))))
                                                                     : QVariant::fromValue(nullptr)}});
        lines.append({QString::number(i + 1), row.value(QStringLiteral("default")).toBool() ? QStringLiteral("*") : QString(),
                      row.value(QStringLiteral("name")).toString(),
                      hasVolume ? CliText::percent(row.value(QStringLiteral("volume")).toDouble()) : QStringLiteral("-")});
    }
    if (json)
        printJson(QVariantMap{{QStringLiteral("outputs"), list}});
    else
        m_out << CliText::table({QStringLiteral("#"), QString(), QStringLiteral("OUTPUT"), QStringLiteral("VOLUME")},
                                lines);
}

ExitCode CliClient::sound(const CommandLine::Request &request)
{
    const QString &name = request.command;
    const QString sound = QStringLiteral("Sound");
    if (name == QLatin1String("sync")) {
        if (request.word == QLatin1String("off")) {
            const Answer answer = call(sound, QStringLiteral("StopSync"), QString());
            if (answer.code != ExitCode::Ok)
                return answer.code;
            if (request.json)
                printJson(QVariantMap{{QStringLiteral("syncing"), false}});
            else
                m_out << "Sync stopped.\n";
            return ExitCode::Ok;
        }
        if (request.items.isEmpty()) {
            const Answer state = call(sound, QStringLiteral("SyncState"), stateReply);
            if (state.code != ExitCode::Ok)
                return state.code;
            const QVariantMap props = mapOf(state.values.value(0));
            const bool syncing = props.value(QStringLiteral("syncing")).toBool();
            const QString status = props.value(QStringLiteral("status")).toString();
            if (request.json)
                printJson(QVariantMap{{QStringLiteral("syncing"), syncing}, {QStringLiteral("status"), status}});
            else
                m_out << CliText::plain(syncing ? status : QStringLiteral("No sync is playing.")) << '\n';
            return ExitCode::Ok;
        }
        const Answer answer = call(sound, QStringLiteral("StartSync"), QStringLiteral("s"), {request.items});
        if (answer.code != ExitCode::Ok)
            return answer.code;
        const QString status = answer.values.value(0).toString();
        if (request.json)
            printJson(QVariantMap{{QStringLiteral("syncing"), true}, {QStringLiteral("status"), status}});
        else
            m_out << CliText::plain(status) << '\n';
        return ExitCode::Ok;
    }

    Answer answer;
    const auto &amount = request.amount;
    const double fraction = amount ? amount->percent / 100.0 : 0;
    if (name == QLatin1String("output"))
        answer = call(sound, QStringLiteral("SetDefaultOutput"), rowsReply, {request.device});
    else if (name == QLatin1String("outputs") || !amount)
        answer = call(sound, QStringLiteral("ListOutputs"), rowsReply);
    else if (request.device.isEmpty())
        answer = call(sound, amount->relative ? QStringLiteral("StepSystemVolume") : QStringLiteral("SetSystemVolume"),
                      rowsReply, {fraction});
    else
        answer = call(sound, amount->relative ? QStringLiteral("StepVolume") : QStringLiteral("SetVolume"), rowsReply,
                      {request.device, fraction});
    if (answer.code != ExitCode::Ok)
        return answer.code;
    const QList<QVariantMap> rows = mapsOf(answer.values.value(0));
    QString only;
    if (name == QLatin1String("volume") && !amount) {
        only = request.device;
        if (only.isEmpty()) {
            // The volume alone: the output the system plays on.
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].value(QStringLiteral("default")).toBool())
                    only = QString::number(i + 1);
        }
        if (!only.isEmpty()) {
            QStringList names;
            for (const QVariantMap &row : rows)
                names.append(row.value(QStringLiteral("name")).toString());
            const DevicePick::Pick pick = DevicePick::pick(names, only);
            if (pick.outcome != DevicePick::Outcome::Found) {
                m_err << "tavlo: " << CliText::plain(pickFailure(pick, QStringLiteral("output"), only)) << Qt::endl;
                return ExitCode::Usage;
            }
        }
    }
    printOutputs(rows, only, request.json);
    return ExitCode::Ok;
}

ExitCode CliClient::desk(const CommandLine::Request &request)
{
    const QString desk = QStringLiteral("Desk");
    const QString &name = request.command;
    if (name == QLatin1String("lock")) {
        const Answer answer = call(desk, QStringLiteral("LockKeyboard"), QString());
        if (answer.code != ExitCode::Ok)
            return answer.code;
        if (request.json)
            printJson(QVariantMap{{QStringLiteral("locked"), true}});
        else
            m_out << "Keyboard locked for cleaning; it unlocks by itself after two minutes.\n";
        return ExitCode::Ok;
    }
    if (name == QLatin1String("awake")) {
        static const QHash<QString, QString> modes{{QStringLiteral("off"), QStringLiteral("off")},
                                                   {QStringLiteral("30m"), QStringLiteral("thirtyMinutes")},
                                                   {QStringLiteral("1h"), QStringLiteral("oneHour")},
                                                   {QStringLiteral("2h"), QStringLiteral("twoHours")},
                                                   {QStringLiteral("on"), QStringLiteral("indefinite")}};
        const Answer answer = request.word.isEmpty()
                                  ? call(desk, QStringLiteral("KeepAwake"), stateReply)
                                  : call(desk, QStringLiteral("SetKeepAwake"), stateReply, {modes.value(request.word)});
        if (answer.code != ExitCode::Ok)
            return answer.code;
        const QVariantMap state = mapOf(answer.values.value(0));
        const QStringList status = state.value(QStringLiteral("status")).toStringList();
        if (request.json) {
            const QString raw = state.value(QStringLiteral("mode")).toString();
            printJson(QVariantMap{{QStringLiteral("mode"), modes.key(raw, raw)},
                                  {QStringLiteral("status"), status},
                                  {QStringLiteral("expires"), state.value(QStringLiteral("expires")).toString().isEmpty()
                                                                  ? QVariant::fromValue(nullptr)
                                                                  : state.value(QStringLiteral("expires"))},
                                  {QStringLiteral("auto"), state.value(QStringLiteral("auto"))}});
        } else {
            for (const QString &line : status)
                m_out << CliText::plain(line) << '\n';
        }
        return ExitCode::Ok;
    }
    Answer answer;
    if (request.word.isEmpty())
        answer = call(desk, QStringLiteral("Microphone"), stateReply);
    else if (request.word == QLatin1String("toggle"))
        answer = call(desk, QStringLiteral("ToggleMicrophone"), stateReply);
    else
        answer = call(desk, QStringLiteral("SetMicrophoneMuted"), stateReply, {request.word == QLatin1String("mute")});
    if (answer.code != ExitCode::Ok)
        return answer.code;
    const QVariantMap state = mapOf(answer.values.value(0));
    const bool muted = state.value(QStringLiteral("muted")).toBool();
    const bool supported = state.value(QStringLiteral("supported")).toBool();
    if (request.json)
        printJson(QVariantMap{{QStringLiteral("muted"), muted}, {QStringLiteral("supported"), supported}});
    else
        m_out << (!supported ? "Microphone: none that can be muted\n"
                             : muted ? "Microphone: muted\n" : "Microphone: on\n");
    return ExitCode::Ok;
}

ExitCode CliClient::pocket(const CommandLine::Request &request)
{
    QStringList paths;
    for (const QString &item : request.items) {
        const QFileInfo file(item);
        // Checked here: the running Tavlo's folder is not the caller's, and
        // a missing file would sit in the pocket as a dead item. Like a
        // device that is not there, a usage error.
        if (!file.exists()) {
            m_err << "tavlo: no such file: " << CliText::plain(item) << "; nothing was added" << Qt::endl;
            return ExitCode::Usage;
        }
        if (file.isDir()) {
            m_err << "tavlo: a folder, not a file: " << CliText::plain(item) << "; nothing was added" << Qt::endl;
            return ExitCode::Usage;
        }
        paths.append(file.absoluteFilePath());
    }
    const Answer answer = call(QStringLiteral("Pocket"), QStringLiteral("Add"), QStringLiteral("u"), {paths});
    if (answer.code != ExitCode::Ok)
        return answer.code;
    const uint added = answer.values.value(0).toUInt();
    if (request.json)
        printJson(QVariantMap{{QStringLiteral("added"), added}});
    else
        m_out << (added == 1 ? QStringLiteral("Added 1 file to the pocket.\n")
                             : QStringLiteral("Added %1 files to the pocket.\n").arg(added));
    return ExitCode::Ok;
}

ExitCode CliClient::panel(const CommandLine::Request &request)
{
    const QString &name = request.command;
    const Answer answer = name == QLatin1String("hide")
                              ? call(QStringLiteral("Panel"), QStringLiteral("Hide"), stateReply)
                              : call(QStringLiteral("Panel"),
                                     name == QLatin1String("show") ? QStringLiteral("Show") : QStringLiteral("Toggle"),
                                     stateReply, {request.word});
    if (answer.code != ExitCode::Ok)
        return answer.code;
    const QVariantMap state = mapOf(answer.values.value(0));
    const bool visible = state.value(QStringLiteral("Visible")).toBool();
    const QString tab = state.value(QStringLiteral("Tab")).toString();
    if (request.json)
        printJson(QVariantMap{{QStringLiteral("visible"), visible}, {QStringLiteral("tab"), tab}});
    else
        m_out << (visible ? QStringLiteral("Panel open on %1.\n").arg(CliText::plain(tab))
                          : QStringLiteral("Panel closed.\n"));
    return ExitCode::Ok;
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
