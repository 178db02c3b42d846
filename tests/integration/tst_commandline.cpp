// The command line against `tavlo --simulate` on a private session bus:
// every command's output and exit status, --json, a Tavlo that isn't there,
// and another program that holds Tavlo's name and answers what it likes.
#include "support/sessionbus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

namespace {
struct Result
{
    // Stays -1 when the run has no exit code to report: finish maps a crash to -1, and a default
    // Result, from a timeout or a missing bus, keeps it, so no expected status from 0 to 3 can
    // match by accident.
    int exit = -1;
    QString out;
    QString err;
};

// An a(is) element: a reply no method of Tavlo's gives.
struct Pair
{
    int number = 0;
    QString name;
};

// Writes a Pair as a D-Bus structure of an int and a string, so a QList<Pair> goes out as a(is)
// once initTestCase registers both types.
QDBusArgument &operator<<(QDBusArgument &argument, const Pair &pair)
{
    argument.beginStructure();
    argument << pair.number << pair.name;
    argument.endStructure();
    return argument;
}

// Reads the fields back in the order operator<< wrote them; qDBusRegisterMetaType needs both
// operators.
const QDBusArgument &operator>>(const QDBusArgument &argument, Pair &pair)
{
    argument.beginStructure();
    argument >> pair.number >> pair.name;
    argument.endStructure();
    return argument;
}

// Characters a terminal must not get raw; a newline is the output's own.
bool raw(const QString &text)
{
    // Checked per code point, so a surrogate pair is judged as the one character it forms rather
    // than as two halves.
    const QList<uint> codes = text.toUcs4();
    return std::any_of(codes.cbegin(), codes.cend(), [](uint c) {
        const QChar::Category category = QChar::category(char32_t(c));
        // Tab and escape fall under Other_Control, so they are flagged, and so are unassigned code
        // points; only the newline is let through.
        return c != '\n'
               && (category == QChar::Other_Control || category == QChar::Other_Format
                   || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
                   || category == QChar::Other_NotAssigned);
    });
}
} // namespace

// Lets a Pair and a QList<Pair> ride in a QVariant, as wrongAnswers_data needs; the D-Bus
// marshalling comes from the registration in initTestCase.
Q_DECLARE_METATYPE(Pair)

// A program that holds com.tavlo.Tavlo and answers one method, "Panel.Show"
// say, with the arguments it is given.
class StandIn : public QDBusVirtualObject
{
public:
    // method has the form "Interface.Member", where only the last dot-separated part of the
    // interface name counts.
    StandIn(QString method, QVariantList reply) : m_method(std::move(method)), m_reply(std::move(reply)) {}

    // Introspection gets empty text; only handleMessage answers calls.
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Builds the key from the call, e.g. interface com.tavlo.Tavlo.Panel and member Show give
        // "Panel.Show"; any other call is declined by returning false.
        if (message.interface().section(QLatin1Char('.'), -1) + QLatin1Char('.') + message.member() != m_method)
            return false;
        // Every matching call gets the same reply, with m_reply's values and types exactly as
        // given, whatever the caller expects.
        connection.send(message.createReply(m_reply));
        return true;
    }

private:
    QString m_method;
    QVariantList m_reply;
};

// Receives the service's PropertiesChanged.
class ChangeSink : public QObject
{
    Q_OBJECT
public slots:
    // Relays the D-Bus signal as a Qt signal so a QSignalSpy can record it; the list of
    // invalidated property names is dropped.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        emit received(interface, changed);
    }
signals:
    void received(const QString &interface, const QVariantMap &changed);
};

// Every row of commands, and json, changesArePublished and endsWhileKeyboardLocked, run against
// the one simulated Tavlo in m_bus, so each test sees the state left by the ones before it.
// endsWhileKeyboardLocked stops that instance, so it must stay last.
class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    // Waits with the event loop turning, so that a stand-in in this process can answer.
    Result finish(QProcess &process)
    {
        // A local event loop rather than waitForFinished, so calls into a StandIn registered in
        // this process get answered while the client waits.
        QEventLoop loop;
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        // Caps the wait at 30 seconds, so a hung client cannot stall the suite.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // Runs the loop only while the process is still alive; if it already ended or never
        // started, the signals have gone by and the loop would sit out the whole timeout.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        // Still running after the loop means the timer ran out or an error fired while it ran; the
        // process is killed and the default Result, exit -1, is returned.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        // A crash gives -1, not the meaningless exit code; both streams are read only after exit
        // and decoded as UTF-8.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
    Result run(const QStringList &arguments, const QProcessEnvironment &env, const QString &outputFile = {})
    {
        QProcess process;
        process.setProcessEnvironment(env);
        // With a file given, stdout goes there and Result::out comes back empty; unwritableOutput
        // uses this with /dev/full.
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        // TAVLO_PROGRAM is a path fixed at compile time; the same binary serves as the client here
        // and as the simulated service in initTestCase.
        process.start(QStringLiteral(TAVLO_PROGRAM), arguments);
        return finish(process);
    }
    // Runs against the shared bus and its running simulated Tavlo.
    Result tavlo(const QStringList &arguments) { return run(arguments, m_bus->environment()); }

    // The command against a stand-in on a bus of its own.
    Result againstStandIn(const QStringList &arguments, const QString &method, const QVariantList &reply)
    {
        SessionBus bus;
        // No bus gives a default Result with exit -1, which no row expects, so the row fails
        // instead of being skipped.
        if (bus.address().isEmpty())
            return {};
        StandIn standIn(method, reply);
        // A named connection, so disconnectFromBus can close it once the copy in the block below
        // is gone.
        const QString name = QStringLiteral("stand-in");
        Result result;
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
            // The client runs only if both the object path and the service name were taken;
            // otherwise result stays at exit -1.
            if (connection.registerVirtualObject(QStringLiteral("/com/tavlo/Tavlo"), &standIn)
                && connection.registerService(QStringLiteral("com.tavlo.Tavlo")))
                result = run(arguments, bus.environment());
            // Unregisters before the connection is released, so it holds no pointer to standIn
            // after this function returns.
            connection.unregisterObject(QStringLiteral("/com/tavlo/Tavlo"));
        }
        // Runs after the block has destroyed its copy of the connection; the private bus itself
        // ends when bus goes out of scope.
        QDBusConnection::disconnectFromBus(name);
        return result;
    }

    // What a watcher does first, as a property cache does: PropertiesChanged
    // goes to the connections of this user that have called Tavlo.
    static bool readProperties(const QDBusConnection &bus)
    {
        // A GetAll on the Panel interface, as a property cache would make. The comment above says
        // PropertiesChanged only reaches connections that have called Tavlo, so a watcher must do
        // this before it can expect any.
        QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("com.tavlo.Tavlo"), QStringLiteral("/com/tavlo/Tavlo"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("GetAll"));
        read << QStringLiteral("com.tavlo.Tavlo.Panel");
        // True only for a real reply; an error reply or a timeout gives false.
        return bus.call(read).type() == QDBusMessage::ReplyMessage;
    }

    // Created in initTestCase and kept for the whole class; the running simulated Tavlo on it is
    // stopped only by endsWhileKeyboardLocked.
    std::unique_ptr<SessionBus> m_bus;
    // Holds the four files written in initTestCase; its path is also used to build names that must
    // not exist, such as gone.txt and the socket "none".
    QTemporaryDir m_files;

private slots:
    void initTestCase()
    {
        // Registrations for the reply types StandIn sends in wrongAnswers: a(is) from Pair and
        // aa{sv} from a list of maps.
        qDBusRegisterMetaType<Pair>();
        qDBusRegisterMetaType<QList<Pair>>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        m_bus = std::make_unique<SessionBus>();
        QVERIFY2(!m_bus->address().isEmpty(), "no private session bus");
        // The same binary, started as the demo service; every later test that uses m_bus depends
        // on it having taken its name.
        QVERIFY2(m_bus->startTavlo(QStringLiteral(TAVLO_PROGRAM)), "the demo Tavlo did not take its name");
        // Each file holds a line of text, so the pocket tests add real, non-empty files.
        for (const char *name : {"notes.txt", "a.txt", "b.txt", "c.txt"}) {
            QFile file(m_files.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("pocket\n");
        }
    }

    // In order: each row starts from the state the rows before left.
    void commands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("out"); // a pattern every line of which must match
        // Unlike out, this pattern is searched without MultilineOption, so an unanchored fragment
        // matches anywhere in stderr.
        QTest::addColumn<QString>("err");

        // An empty pattern means the stream must be empty, not that it goes unchecked.
        const QString none;
        // The full starting table; ^ and $ together with the trailing newline pin it to exactly
        // these four rows.
        QTest::newRow("displays") << QStringList{"displays"} << 0
                                  << "^#  DISPLAY           KIND      LEVEL\n"
                                     "1  Built-in Display  System    62%\n"
                                     "2  DELL U2723QE      DDC       40%\n"
                                     "3  LG HDR 4K         Software  100%\n"
                                     "4  HP E24 G5         DDC       80%\n$"
                                  << none;
        // "u27" matches the second display by part of its name, case-insensitively; the columns
        // shrink to the one row shown, so DISPLAY and KIND are narrower than in the full table.
        QTest::newRow("one display by a part of its name") << QStringList{"brightness", "u27"} << 0
                                                           << "^#  DISPLAY       KIND  LEVEL\n2  DELL U2723QE  DDC   40%\n$" << none;
        // Setting one display still prints every row: display 1 stays at 62 and display 2 goes
        // from 40 to 30.
        QTest::newRow("set one") << QStringList{"brightness", "dell", "30"} << 0
                                 << "^1  Built-in Display  System    62%$[\\s\\S]*^2  DELL U2723QE      DDC       30%$" << none;
        // With no display named, the step applies to all of them: 62+10 gives 72 and 30+10 gives
        // 40.
        QTest::newRow("step all") << QStringList{"brightness", "+10"} << 0
                                  << "^1  Built-in Display  System    72%$[\\s\\S]*^2  DELL U2723QE      DDC       40%$"
                                  << none;
        // 40-100 would be -60; the level clamps to 0 rather than failing.
        QTest::newRow("step below 0 stops at 0") << QStringList{"brightness", "DELL", "-100"} << 0
                                                 << "^2  DELL U2723QE      DDC       0%$" << none;
        // A numeric first argument picks the display with that number, and the level may carry a
        // percent sign.
        QTest::newRow("a display by its number") << QStringList{"brightness", "2", "55%"} << 0
                                                 << "^2  DELL U2723QE      DDC       55%$" << none;
        // With no second argument, "4" is taken as a level for every display, not as display 4, so
        // display 1 drops to 4%.
        QTest::newRow("a lone number is a level") << QStringList{"brightness", "4"} << 0
                                                  << "^1  Built-in Display  System    4%$" << none;
        // Exit 2 marks a usage error, decided by the client before anything changes.
        QTest::newRow("no such display") << QStringList{"brightness", "Sony", "10"} << 2 << none
                                         << "no display matches \"Sony\"";
        // "e" is part of more than one display name, and an ambiguous name is refused rather than
        // resolved to the first match.
        QTest::newRow("several displays match") << QStringList{"brightness", "e", "10"} << 2 << none
                                                << "more than one display matches \"e\"";
        // 9 is beyond the four displays, so it is treated as a name, and no name matches it.
        QTest::newRow("a number beyond the list") << QStringList{"brightness", "9", "10"} << 2 << none
                                                  << "no display matches \"9\"";
        // A lone 150 is too big for a level and matches no display number, so the message rules
        // out both readings; stderr is pinned to that exact line.
        QTest::newRow("a lone number beyond 100") << QStringList{"brightness", "150"} << 2 << none
                                                  << "^tavlo: \"150\" is not a percent from 0 to 100, and no display "
                                                     "has that number\n$";
        QTest::newRow("not a percent") << QStringList{"brightness", "DELL", "bright"} << 2 << none << "not a percent";
        // A step of +101 is itself out of range and is refused even though the result would clamp.
        QTest::newRow("beyond 100") << QStringList{"brightness", "DELL", "+101"} << 2 << none << "not a percent";
        QTest::newRow("too many") << QStringList{"brightness", "DELL", "10", "20"} << 2 << none << "too many arguments";

        // The asterisk marks the default output and is escaped because the pattern is a regular
        // expression.
        QTest::newRow("outputs") << QStringList{"outputs"} << 0
                                 << "^#     OUTPUT             VOLUME\n"
                                    "1  \\*  Built-in Speakers  62%\n"
                                    "2     Desk DAC           45%\n"
                                    "3     Kitchen            30%\n$"
                                 << none;
        // A name alone shows that output's row, with the columns narrowed to it.
        QTest::newRow("one output by a part of its name") << QStringList{"volume", "dac"} << 0
                                                          << "^#    OUTPUT    VOLUME\n2    Desk DAC  45%\n$" << none;
        QTest::newRow("no such output to show") << QStringList{"volume", "hdmi"} << 2 << none
                                                << "^tavlo: no output matches \"hdmi\"\n$";
        // A lone number sets the default output, so Built-in Speakers goes from 62 to 40.
        QTest::newRow("system volume") << QStringList{"volume", "40"} << 0 << "^1  \\*  Built-in Speakers  40%$"
                                       << none;
        // With no arguments, volume shows only the default output, not the whole list.
        QTest::newRow("the system output alone") << QStringList{"volume"} << 0
                                                 << "^#     OUTPUT             VOLUME\n1  \\*  Built-in Speakers  40%\n$"
                                                 << none;
        // Kitchen goes from 30 to 35; json later reads the 35 back.
        QTest::newRow("step one output") << QStringList{"volume", "kitchen", "+5"} << 0
                                         << "^3     Kitchen            35%$" << none;
        // The mark moves from row 1 to Desk DAC; json later relies on Desk DAC being the default.
        QTest::newRow("make default") << QStringList{"output", "desk"} << 0
                                      << "^1     Built-in Speakers  40%$[\\s\\S]*^2  \\*  Desk DAC" << none;
        QTest::newRow("no such output") << QStringList{"output", "hdmi"} << 2 << none << "no output matches \"hdmi\"";
        // As with brightness 150, a lone -150 is neither a step within range nor an output number.
        QTest::newRow("a lone step beyond 100") << QStringList{"volume", "-150"} << 2 << none
                                                << "^tavlo: \"-150\" is not a percent from 0 to 100, and no output "
                                                   "has that number\n$";
        // Output names match case-insensitively; the two named outputs start playing together.
        QTest::newRow("sync") << QStringList{"sync", "desk", "KITCHEN"} << 0 << "^Playing on 2 speakers at once.\n$"
                              << none;
        QTest::newRow("sync state") << QStringList{"sync"} << 0 << "^Playing on 2 speakers at once.\n$" << none;
        // Exit 1, not 2: the command is well-formed but the current state refuses it, since the
        // sync started above is still playing.
        QTest::newRow("no default while syncing") << QStringList{"output", "kitchen"} << 1 << none
                                                  << "a sync is playing";
        QTest::newRow("sync off") << QStringList{"sync", "off"} << 0 << "^Sync stopped.\n$" << none;
        QTest::newRow("no sync") << QStringList{"sync"} << 0 << "^No sync is playing.\n$" << none;
        // One output is refused by the client's own check on the argument count.
        QTest::newRow("sync of one") << QStringList{"sync", "desk"} << 2 << none << "two outputs at least";
        // Both names resolve to the same output, so two arguments still give one distinct output;
        // the exit stays 2 but the message differs.
        QTest::newRow("sync of one twice") << QStringList{"sync", "desk", "Desk DAC"} << 2 << none
                                           << "Select at least two outputs to sync.";

        QTest::newRow("awake state") << QStringList{"awake"} << 0 << "^Off — your computer may sleep when idle.\n$"
                                     << none;
        // One hour shows as 60:00, or 59:5x if a few seconds pass between setting and printing.
        QTest::newRow("awake 1h") << QStringList{"awake", "1h"} << 0 << "^Active — (60:00|59:5\\d) left\n$" << none;
        QTest::newRow("awake on") << QStringList{"awake", "on"} << 0 << "^Active — until turned off\n$" << none;
        QTest::newRow("awake off") << QStringList{"awake", "off"} << 0 << "^Off — your computer may sleep when idle.\n$"
                                   << none;
        // An unknown duration is a usage error, and the message lists what awake does take.
        QTest::newRow("awake forever") << QStringList{"awake", "forever"} << 2 << none << "awake takes off, 30m";

        QTest::newRow("mic state") << QStringList{"mic"} << 0 << "^Microphone: on\n$" << none;
        QTest::newRow("mic mute") << QStringList{"mic", "mute"} << 0 << "^Microphone: muted\n$" << none;
        // Muting an already muted microphone succeeds and reports the same state.
        QTest::newRow("mic mute again") << QStringList{"mic", "mute"} << 0 << "^Microphone: muted\n$" << none;
        // Toggle flips the muted microphone back on, which json later expects.
        QTest::newRow("mic toggle") << QStringList{"mic", "toggle"} << 0 << "^Microphone: on\n$" << none;
        QTest::newRow("mic shout") << QStringList{"mic", "shout"} << 2 << none << "mic takes mute, unmute or toggle";

        // The demo's pocket holds two items.
        QTest::newRow("pocket add") << QStringList{"pocket", "add", "%DIR%/notes.txt"} << 0
                                    << "^Added 1 file to the pocket.\n$" << none;
        // A file that is not there is a usage error, as a device that is not there.
        QTest::newRow("pocket add a missing file") << QStringList{"pocket", "add", "%DIR%/a.txt", "%DIR%/gone.txt"} << 2
                                                   << none << "no such file: .*gone.txt; nothing was added";
        // A folder is rejected as a whole, and none of the command's paths are added.
        QTest::newRow("pocket add a folder") << QStringList{"pocket", "add", "%DIR%"} << 2 << none
                                             << "a folder, not a file: .*; nothing was added";
        // The pocket held 2 and notes.txt made 3; with room for five, 3 more files would make 6,
        // so the command is refused with exit 1 and adds none of them.
        QTest::newRow("pocket beyond five") << QStringList{"pocket", "add", "%DIR%/a.txt", "%DIR%/b.txt", "%DIR%/c.txt"}
                                            << 1 << none << "room for 2 more of the 3 files .*nothing was added";
        // 3 + 2 fills the pocket to exactly five.
        QTest::newRow("pocket fills") << QStringList{"pocket", "add", "%DIR%/a.txt", "%DIR%/b.txt"} << 0
                                      << "^Added 2 files to the pocket.\n$" << none;
        QTest::newRow("pocket without add") << QStringList{"pocket"} << 2 << none << "pocket takes add";

        QTest::newRow("show a tab") << QStringList{"show", "screens"} << 0 << "^Panel open on screens.\n$" << none;
        // Toggling with a different tab while the panel is open switches tabs and keeps it open.
        QTest::newRow("toggle to another tab") << QStringList{"toggle", "desk"} << 0 << "^Panel open on desk.\n$" << none;
        // Toggling with the tab already shown closes the panel.
        QTest::newRow("toggle on its tab closes") << QStringList{"toggle", "desk"} << 0 << "^Panel closed.\n$" << none;
        // Toggle without a tab reopens on the last tab used, desk.
        QTest::newRow("toggle opens") << QStringList{"toggle"} << 0 << "^Panel open on desk.\n$" << none;
        QTest::newRow("hide") << QStringList{"hide"} << 0 << "^Panel closed.\n$" << none;
        QTest::newRow("no such tab") << QStringList{"show", "kitchen"} << 2 << none << "no tab \"kitchen\"";
        QTest::newRow("hide takes no tab") << QStringList{"hide", "desk"} << 2 << none << "too many arguments";

        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << none << "no command \"frobnicate\"";
        QTest::newRow("unknown option") << QStringList{"displays", "--colour"} << 2 << none << "unknown option --colour";
        // The --help pattern checks a line of the command list and, further on, the section on
        // exit status.
        QTest::newRow("help") << QStringList{"--help"} << 0 << "^  brightness  show or set brightness$[\\s\\S]*^Exit status"
                              << none;
        QTest::newRow("help of a command") << QStringList{"help", "sync"} << 0
                                           << "^SYNOPSIS\n    tavlo sync \\[OUTPUT OUTPUT... \\| off\\]" << none;
        QTest::newRow("a command's --help") << QStringList{"volume", "--help"} << 0
                                            << "^NAME\n    tavlo volume - show or set a volume$[\\s\\S]*^EXIT STATUS" << none;
        QTest::newRow("help of no command") << QStringList{"help", "nope"} << 2 << none << "no command \"nope\"";
    }

    void commands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // %DIR% stands for the temporary directory, whose path is known only at run time.
        arguments.replaceInStrings(QStringLiteral("%DIR%"), m_files.path());
        const Result result = tavlo(arguments);
        // Checks the exit status first and prints both streams on failure, since either one can
        // explain a wrong status.
        QVERIFY2(result.exit == exit, qPrintable(QStringLiteral("exit %1, stdout:\n%2\nstderr:\n%3")
                                                     .arg(result.exit).arg(result.out, result.err)));
        if (out.isEmpty())
            QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
        else
            QVERIFY2(QRegularExpression(out, QRegularExpression::MultilineOption).match(result.out).hasMatch(),
                     qPrintable(result.out));
        if (err.isEmpty())
            QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        else
            QVERIFY2(QRegularExpression(err).match(result.err).hasMatch(), qPrintable(result.err));
    }

    void json()
    {
        // Runs after commands, so display 2 is at 55 and display 1 at 4 at this point.
        Result result = tavlo({"displays", "--json"});
        QCOMPARE(result.exit, 0);
        QJsonParseError error;
        QJsonDocument doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray displays = doc.object().value(QStringLiteral("displays")).toArray();
        // Index 1 is display number 2; numbers in the JSON count from 1 like the table.
        QCOMPARE(displays.size(), 4);
        QCOMPARE(displays[1].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("DELL U2723QE"));
        QCOMPARE(displays[1].toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("DDC"));
        QCOMPARE(displays[1].toObject().value(QStringLiteral("number")).toInt(), 2);
        QCOMPARE(displays[0].toObject().value(QStringLiteral("builtin")).toBool(), true);

        // --json before the command name works as well as after it.
        result = tavlo({"--json", "brightness", "DELL", "45"});
        QCOMPARE(result.exit, 0);
        doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QStringLiteral("displays")).toArray()[1].toObject().value(QStringLiteral("level")).toInt(),
                 45);

        result = tavlo({"outputs", "--json"});
        doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray outputs = doc.object().value(QStringLiteral("outputs")).toArray();
        QCOMPARE(outputs.size(), 3);
        QCOMPARE(outputs[1].toObject().value(QStringLiteral("default")).toBool(), true); // Desk DAC, made default above
        // Kitchen is still at 35 from the "step one output" row.
        QCOMPARE(outputs[2].toObject().value(QStringLiteral("volume")).toInt(), 35);

        // "30m" is echoed as the mode, and the expiry must parse as an ISO date.
        result = tavlo({"awake", "30m", "--json"});
        doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QStringLiteral("mode")).toString(), QStringLiteral("30m"));
        QVERIFY(QDateTime::fromString(doc.object().value(QStringLiteral("expires")).toString(), Qt::ISODate).isValid());
        // Leaves keep-awake off for the tests that follow.
        QCOMPARE(tavlo({"awake", "off"}).exit, 0);

        result = tavlo({"mic", "--json"});
        doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QStringLiteral("supported")).toBool(), true);
        // Unmuted because commands ended with "mic toggle".
        QCOMPARE(doc.object().value(QStringLiteral("muted")).toBool(), false);
    }

    // What a script does reaches every watcher of the models, the panel's
    // bindings and the bus's PropertiesChanged alike.
    void changesArePublished()
    {
        const QString name = QStringLiteral("changes");
        {
            // A connection of its own in this process, standing in for a separate watcher of the
            // service.
            QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address(), name);
            ChangeSink sink;
            // The string-based connect form, which needs the slot's normalised signature.
            QVERIFY(bus.connect(QStringLiteral("com.tavlo.Tavlo"), QStringLiteral("/com/tavlo/Tavlo"),
                                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                                &sink, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
            // Reads the properties first, as a watcher would, before waiting for any
            // PropertiesChanged.
            QVERIFY(readProperties(bus));
            // The spy starts after the read, so only signals caused by the commands below are
            // recorded.
            QSignalSpy spy(&sink, &ChangeSink::received);
            QCOMPARE(tavlo({"mic", "mute"}).exit, 0);
            // QTRY_VERIFY keeps the event loop turning until the signal arrives; any_of allows for
            // other signals arriving alongside it.
            QTRY_VERIFY(std::any_of(spy.cbegin(), spy.cend(), [](const QList<QVariant> &args) {
                return args[0].toString() == QLatin1String("com.tavlo.Tavlo.Desk")
                       && args[1].toMap().value(QStringLiteral("MicrophoneMuted")) == QVariant(true);
            }));
            // Cleared so that a signal from the mic step cannot satisfy the panel check.
            spy.clear();
            QCOMPARE(tavlo({"show", "pocket"}).exit, 0);
            QTRY_VERIFY(std::any_of(spy.cbegin(), spy.cend(), [](const QList<QVariant> &args) {
                return args[0].toString() == QLatin1String("com.tavlo.Tavlo.Panel")
                       && args[1].toMap().value(QStringLiteral("Tab")) == QVariant(QStringLiteral("pocket"));
            }));
        }
        // Closed only after the block has destroyed the connection's copy.
        QDBusConnection::disconnectFromBus(name);
        // Closes the panel opened above, so later tests find it shut; the microphone is left
        // muted.
        QCOMPARE(tavlo({"hide"}).exit, 0);
    }

    void notRunning_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("a bus without Tavlo") << true;
        QTest::newRow("no bus at all") << false;
    }

    void notRunning()
    {
        QFETCH(bool, bus);
        // A fresh bus with nothing on it; its environment is used in both rows.
        SessionBus empty;
        QProcessEnvironment env = empty.environment();
        // For the no-bus row, the address names a socket that does not exist in the temporary
        // directory, so connecting fails.
        if (!bus)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_files.filePath("none"));
        // A listing, a change and a pocket add, so every kind of command reports the missing
        // service the same way.
        for (const QStringList &arguments : {QStringList{"displays"}, QStringList{"brightness", "+10"},
                                              QStringList{"pocket", "add", m_files.filePath("notes.txt")}}) {
            const Result result = run(arguments, env);
            // Exit 3 is kept for a Tavlo that cannot be reached; the message also tells the user
            // how to start the simulated one.
            QCOMPARE(result.exit, 3);
            QVERIFY2(result.err.contains(QStringLiteral("Tavlo is not running")), qPrintable(result.err));
            QVERIFY2(result.err.contains(QStringLiteral("tavlo --simulate")), qPrintable(result.err));
            QVERIFY(result.out.isEmpty());
        }
    }

    // Another Tavlo, or another program, holding the name and answering with
    // other types: a clear refusal, never a crash or a made-up result.
    void wrongAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("reply");
        // An array of (int, string) structs, a shape that no Tavlo method replies with.
        const QVariant pairs = QVariant::fromValue(QList<Pair>{{1, QStringLiteral("Kitchen")}});
        const QVariant map = QVariantMap{{QStringLiteral("name"), QStringLiteral("Kitchen")}};
        // An array of maps, where the command expects one map.
        const QVariant maps = QVariant::fromValue(QList<QVariantMap>{map.toMap()});
        QTest::newRow("pairs for the outputs") << QStringList{"volume", "kitchen", "50"} << "Sound.SetVolume"
                                               << QVariantList{pairs};
        QTest::newRow("pairs for the displays") << QStringList{"displays"} << "Displays.List" << QVariantList{pairs};
        QTest::newRow("a map for a list") << QStringList{"outputs"} << "Sound.ListOutputs" << QVariantList{map};
        QTest::newRow("a list for a map") << QStringList{"sync"} << "Sound.SyncState" << QVariantList{maps};
        QTest::newRow("a string for a map") << QStringList{"show"} << "Panel.Show" << QVariantList{"desk"};
        // An empty reply, where the command expects a map.
        QTest::newRow("nothing for a map") << QStringList{"mic"} << "Desk.Microphone" << QVariantList{};
        // Two values, where the command expects one.
        QTest::newRow("two maps for one") << QStringList{"awake"} << "Desk.KeepAwake" << QVariantList{map, map};
        // The text "1" in place of a number.
        QTest::newRow("a text for a count") << QStringList{"pocket", "add", "%DIR%/a.txt"} << "Pocket.Add"
                                            << QVariantList{"1"};
        // A boolean in reply to a method that the command expects to return nothing.
        QTest::newRow("an answer for none") << QStringList{"lock"} << "Desk.LockKeyboard" << QVariantList{true};
    }

    void wrongAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, method);
        QFETCH(QVariantList, reply);
        arguments.replaceInStrings(QStringLiteral("%DIR%"), m_files.path());
        const Result result = againstStandIn(arguments, method, reply);
        // Exit 1, with no partial output, and a message that names the method and says the answer
        // does not fit this version.
        QVERIFY2(result.exit == 1, qPrintable(QStringLiteral("exit %1, stdout:\n%2\nstderr:\n%3")
                                                  .arg(result.exit).arg(result.out, result.err)));
        QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
        QVERIFY2(result.err.contains(QStringLiteral("answered %1 with").arg(method))
                     && result.err.contains(QStringLiteral("not this version of Tavlo")),
                 qPrintable(result.err));
    }

    // A tab name from the bus is outside text, in the sentence and in --json.
    void tabNameFromTheBus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("method");
        QTest::newRow("show") << QStringList{"show", "desk"} << "Panel.Show";
        QTest::newRow("toggle") << QStringList{"toggle"} << "Panel.Toggle";
        QTest::newRow("hide") << QStringList{"hide"} << "Panel.Hide";
        QTest::newRow("show --json") << QStringList{"show", "--json"} << "Panel.Show";
        QTest::newRow("toggle --json") << QStringList{"toggle", "desk", "--json"} << "Panel.Toggle";
        QTest::newRow("hide --json") << QStringList{"hide", "--json"} << "Panel.Hide";
    }

    void tabNameFromTheBus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, method);
        // The tab mixes characters that raw() flags with the plain text "desk", so both the
        // sentence and the JSON must carry it without passing the raw characters through.
        const QString tab = QStringLiteral("\x1b]0;owned\x07" "desk") + QChar(0x202e) + QChar(0x9b) + QChar(0x7f)
                            + QChar(0x2028);
        // The same reply shape serves all three methods: a map with Visible and Tab.
        const Result result = againstStandIn(
            arguments, method, {QVariantMap{{QStringLiteral("Visible"), true}, {QStringLiteral("Tab"), tab}}});
        QVERIFY2(result.exit == 0, qPrintable(result.err));
        // Neither form may put a character that raw() flags on stdout.
        QVERIFY2(!raw(result.out), qPrintable(result.out));
        if (arguments.contains(QStringLiteral("--json"))) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            // In JSON the value decodes back to the exact original string, so the escaping loses
            // nothing.
            QCOMPARE(doc.object().value(QStringLiteral("tab")).toString(), tab);
        } else {
            QCOMPARE(result.out, QStringLiteral("Panel open on \\x1b]0;owned\\x07desk\\u202e\\x9b\\x7f\\u2028.\n"));
        }
    }

    // A full disk: the script learns its result was not written.
    void unwritableOutput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // One row each for a table, JSON and help text, so every kind of output is checked for a
        // failed write.
        QTest::newRow("a table") << QStringList{"displays"};
        QTest::newRow("JSON") << QStringList{"outputs", "--json"};
        QTest::newRow("help") << QStringList{"help", "sync"};
    }

    void unwritableOutput()
    {
        QFETCH(QStringList, arguments);
        // The test needs the Linux device whose every write fails for lack of space.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        // stdout goes to /dev/full, so the client's writes fail; it must exit 1 and say so on
        // stderr instead of reporting success.
        const Result result = run(arguments, m_bus->environment(), QStringLiteral("/dev/full"));
        QVERIFY2(result.exit == 1, qPrintable(QStringLiteral("exit %1: %2").arg(result.exit).arg(result.err)));
        QVERIFY2(result.err.startsWith(QStringLiteral("tavlo: could not write the output")), qPrintable(result.err));
    }

    // A file named in Latin-1: the client names it as it is and says why it
    // can't take it, not that it is missing.
    void nameNotUtf8()
    {
        // Byte 0xe9 on its own is not valid UTF-8; the path is built as bytes so that no QString
        // conversion touches it.
        const QByteArray path = QFile::encodeName(m_files.path()) + "/caf\xe9.txt";
        // fopen with the raw bytes creates the file under exactly that name.
        std::FILE *file = std::fopen(path.constData(), "w");
        QVERIFY(file);
        std::fclose(file);
        // QProcess hands arguments over as UTF-8: the shell writes the byte.
        QProcess process;
        process.setProcessEnvironment(m_bus->environment());
        // $0 is the client and $1 the directory; printf's octal escape 351 gives byte 0xe9, which
        // QProcess could not pass through as a QString argument.
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                                  QStringLiteral("exec \"$0\" pocket add \"$1/caf$(printf '\\351').txt\""),
                                                  QStringLiteral(TAVLO_PROGRAM), m_files.path()});
        const Result result = finish(process);
        std::remove(path.constData()); // QTemporaryDir can't name it to remove it
        // A name that is not UTF-8 is a usage error, exit 2, and the message shows the byte as
        // \xe9 rather than calling the file missing.
        QVERIFY2(result.exit == 2, qPrintable(QStringLiteral("exit %1: %2").arg(result.exit).arg(result.err)));
        QVERIFY2(result.err.contains(QStringLiteral("/caf\\xe9.txt\" is not valid UTF-8")), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
    }

    // With a tray host the panel is built a moment after the icon, after the
    // service is up: its showing and closing still reach the bus.
    void panelVisibilityWithATrayHost()
    {
        // A bus of its own, so the tray host and this second Tavlo leave the shared instance
        // alone.
        SessionBus bus;
        QVERIFY(!bus.address().isEmpty());
        QProcess host;
        host.setProcessEnvironment(bus.environment());
        // FAKE_SNI_HOST is a helper program fixed at compile time, started before Tavlo.
        host.start(QStringLiteral(FAKE_SNI_HOST), QStringList());
        QVERIFY(host.waitForStarted(10000));
        const QString name = QStringLiteral("tray-visibility");
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), name);
            // Waits until the StatusNotifierWatcher name is on the bus, so Tavlo starts with a
            // tray host already present.
            QTRY_VERIFY_WITH_TIMEOUT(
                connection.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")), 10000);
            QVERIFY(bus.startTavlo(QStringLiteral(TAVLO_PROGRAM)));
            ChangeSink sink;
            QVERIFY(connection.connect(QStringLiteral("com.tavlo.Tavlo"), QStringLiteral("/com/tavlo/Tavlo"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"), &sink,
                                       SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
            // Reads the properties first, as in changesArePublished, before expecting any
            // PropertiesChanged.
            QVERIFY(readProperties(connection));
            QSignalSpy spy(&sink, &ChangeSink::received);
            // True once any recorded Panel change reports Visible equal to shown; the spy keeps
            // both signals, so the hide check cannot miss an earlier show.
            const auto visible = [&spy](bool shown) {
                return std::any_of(spy.cbegin(), spy.cend(), [shown](const QList<QVariant> &args) {
                    return args[0].toString() == QLatin1String("com.tavlo.Tavlo.Panel")
                           && args[1].toMap().value(QStringLiteral("Visible")) == QVariant(shown);
                });
            };
            // run with this bus's environment, because tavlo() would talk to the shared instance
            // instead.
            QCOMPARE(run({"show"}, bus.environment()).exit, 0);
            QTRY_VERIFY(visible(true));
            QCOMPARE(run({"hide"}, bus.environment()).exit, 0);
            QTRY_VERIFY(visible(false));
        }
        QDBusConnection::disconnectFromBus(name);
        // The host is killed explicitly; it does not end on its own.
        host.kill();
        host.waitForFinished(5000);
    }

    // Last: the lock's unlock panel refuses to close, which must not keep
    // Tavlo from ending when the session ends it.
    void endsWhileKeyboardLocked()
    {
        // Engages the keyboard lock on the shared instance.
        QCOMPARE(tavlo({"lock"}).exit, 0);
        // stopTavlo must succeed while the lock is still on.
        QVERIFY2(m_bus->stopTavlo(), "Tavlo did not end on SIGTERM during a keyboard lock");
        // Exit 3 confirms the service really ended and left the bus.
        QCOMPARE(tavlo({"displays"}).exit, 3);
    }
};

// A test without a GUI application; the core event loop is enough for QProcess, QDBus and the
// timers.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
