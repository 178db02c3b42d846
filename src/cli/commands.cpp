// The table of `tavlo COMMAND`: each command in one entry, with its help,
// its arguments, how they are read and how it runs.
#include "cliclient.h"
#include "commandline.h"
#include "common/buskeys.h"
#include "common/clitext.h"
#include "common/tabnames.h"
#include "deskproxy.h"
#include "displaysproxy.h"
#include "panelproxy.h"
#include "pocketproxy.h"
#include "soundproxy.h"

#include <QFileInfo>

namespace CommandLine {

namespace {

using Rows = QList<QVariantMap>;

// Shared refusal for any parser given more words than its command accepts; the message is filled
// with request.command, so each command's error names itself without a string of its own.
QString tooMany(const Request &request)
{
    return QStringLiteral("too many arguments for %1").arg(request.command);
}

// Parser for the commands that take no arguments: any word at all is refused through tooMany, and
// an empty list passes with an empty QString, the value every parser in this table returns for
// success.
QString noWords(const QStringList &words, Request &request)
{
    return words.isEmpty() ? QString() : tooMany(request);
}

// [DEVICE] [N|+N|-N]: a lone word is a level when it reads as one.
QString deviceAndAmount(const QStringList &words, Request &request)
{
    // More than DEVICE and a level is refused before either word is read, so the request is left
    // with no device and no amount.
    if (words.size() > 2)
        return tooMany(request);
    // With two words the order is fixed, device first and level second: `brightness 2 50` makes
    // "2" the device and 50 the amount, so a number can name a display only when a level follows
    // it.
    if (words.size() == 2) {
        request.device = words[0];
        // An empty optional from amount() means the second word is not a level, and the whole
        // command is refused with that word quoted.
        request.amount = amount(words[1]);
        if (!request.amount)
            return QStringLiteral("\"%1\" is not a percent (N, +N or -N, 0 to 100)").arg(words[1]);
        // Checked after the level, so a bad level is reported first; a name of only spaces is
        // refused here and never sent on as a device name.
        if (request.device.trimmed().isEmpty())
            return QStringLiteral("an empty name names nothing");
    } else if (words.size() == 1) {
        // A single word is tried as a level first and becomes the device only when amount() yields
        // nothing, so `volume 40` sets a level while `volume speakers` looks up one output.
        request.amount = amount(words[0]);
        if (!request.amount)
            request.device = words[0];
    }
    // With no words, device and amount both stay empty, and each run lambda reads that as a
    // request to show the current state.
    return {};
}

// One of allowed, or nothing; refusal names the word that is none of them.
QString optionalWord(const QStringList &words, Request &request, const QStringList &allowed, const QString &refusal)
{
    // The count is checked before the allowed list, so two words that are each valid are still
    // refused as too many.
    if (words.size() > 1)
        return tooMany(request);
    // QStringList::contains compares with case by default, so only the exact words pass; for
    // example "ON" is refused for awake.
    if (!words.isEmpty() && !allowed.contains(words[0]))
        return refusal.arg(words[0]);
    // words.value(0) gives an empty string when no word was given, and the run lambdas treat an
    // empty word as no choice made.
    request.word = words.value(0);
    return {};
}

// "a, b or c".
QString orList(QStringList words)
{
    // takeLast needs a non-empty list, and both callers pass fixed non-empty lists;
    // {"mute","unmute","toggle"} becomes "mute, unmute or toggle", and a single word comes back on
    // its own.
    const QString last = words.takeLast();
    return words.isEmpty() ? last : words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// `tavlo awake`'s words, and the keep-awake modes of the bus they stand for.
const QList<std::pair<QString, QString>> awakeModes{
    {QStringLiteral("off"), QStringLiteral("off")},       {QStringLiteral("30m"), QStringLiteral("thirtyMinutes")},
    {QStringLiteral("1h"), QStringLiteral("oneHour")},    {QStringLiteral("2h"), QStringLiteral("twoHours")},
    {QStringLiteral("on"), QStringLiteral("indefinite")},
};

// Only the command-line side of awakeModes, in table order; it feeds the synopsis, the argument
// list used for completion, the parser's allowed words and the refusal text.
QStringList awakeWords()
{
    QStringList words;
    for (const auto &[word, mode] : awakeModes)
        words.append(word);
    return words;
}

// Maps a bus mode back to the word the user types, for JSON output: "thirtyMinutes" becomes "30m".
// A mode missing from the table is returned unchanged rather than dropped.
QString awakeWord(const QString &mode)
{
    for (const auto &[word, raw] : awakeModes) {
        if (raw == mode)
            return word;
    }
    return mode;
}

// The reverse of awakeWord, used when setting a mode: "1h" gives "oneHour". An unknown word gives
// an empty string, but optionalWord has already refused any word outside awakeWords().
QString modeOf(const QString &word)
{
    for (const auto &[awake, mode] : awakeModes) {
        if (awake == word)
            return mode;
    }
    return {};
}

// Run tests only for "toggle" and for "mute"; any other allowed word sends
// SetMicrophoneMuted(false), so a word added here would act as unmute.
const QStringList micWords{QStringLiteral("mute"), QStringLiteral("unmute"), QStringLiteral("toggle")};

// Rebuilt from TabNames::list() on every call, joined with '|' for the synopsis; with two tabs x
// and y it gives "x|y".
QString tabChoice()
{
    return TabNames::list().join(u'|');
}

// The %1 is left unfilled here; optionalWord fills it with the refused word after the tab list has
// been appended.
QString tabRefusal()
{
    return QStringLiteral("no tab \"%1\"; one of ") + TabNames::list().join(QStringLiteral(", "));
}

// The words for a DISPLAY or OUTPUT given alone that names nothing, when it
// was most likely meant as a level: nothing otherwise, and Tavlo's words stand.
QString lonePercent(const QString &selector, const QString &kind)
{
    // Reached only for a lone word that deviceAndAmount could not read as a level, so an
    // out-of-range "150" arrives here as a device name; looksLikeAmount decides whether to offer
    // the percent message.
    if (!looksLikeAmount(selector))
        return {};
    return QStringLiteral("\"%1\" is not a percent from 0 to 100, and no %2 has that number").arg(selector, kind);
}

int percentOf(const QVariant &level)
{
    // The bus sends levels as fractions. They are clamped to 0..1 before scaling, so 1.2 prints
    // 100, and then rounded, so 0.456 gives 46.
    return qRound(std::clamp(level.toDouble(), 0.0, 1.0) * 100);
}

// Builds both forms from the same rows, a JSON object under "displays" and a four-column table,
// and prints only the one that json selects.
ExitCode printDisplays(CliClient &client, const Rows &rows, bool json)
{
    QVariantList list;
    QList<QStringList> lines;
    for (const QVariantMap &row : rows) {
        // Only these keys are copied, so any other field the bus sends stays out of the JSON. The
        // level is turned into an integer percent; the other values pass through as the bus gave
        // them.
        list.append(QVariantMap{{BusKeys::number, row.value(BusKeys::number)},
                                {BusKeys::id, row.value(BusKeys::id)},
                                {BusKeys::name, row.value(BusKeys::name)},
                                {BusKeys::kind, row.value(BusKeys::kind)},
                                {BusKeys::builtin, row.value(BusKeys::builtin)},
                                {BusKeys::level, percentOf(row.value(BusKeys::level))}});
        // The table formats the raw fraction with CliText::percent rather than percentOf, so its
        // rounding follows that helper.
        lines.append({row.value(BusKeys::number).toString(), row.value(BusKeys::name).toString(),
                      row.value(BusKeys::kind).toString(), CliText::percent(row.value(BusKeys::level).toDouble())});
    }
    if (json)
        client.printJson(QVariantMap{{QStringLiteral("displays"), list}});
    else
        client.out() << CliText::table({QStringLiteral("#"), QStringLiteral("DISPLAY"), QStringLiteral("KIND"),
                                        QStringLiteral("LEVEL")},
                                       lines);
    return ExitCode::Ok;
}

// Same shape as printDisplays, except that the volume may be absent and there is a column marking
// the system's output.
ExitCode printOutputs(CliClient &client, const Rows &rows, bool json)
{
    QVariantList list;
    QList<QStringList> lines;
    for (const QVariantMap &row : rows) {
        // An output can come without a volume key; JSON then carries null and the table a dash, so
        // a missing volume is never shown as 0%.
        const bool hasVolume = row.contains(BusKeys::volume);
        list.append(QVariantMap{{BusKeys::number, row.value(BusKeys::number)},
                                {BusKeys::id, row.value(BusKeys::id)},
                                {BusKeys::name, row.value(BusKeys::name)},
                                {BusKeys::isDefault, row.value(BusKeys::isDefault)},
                                {BusKeys::volume, hasVolume ? QVariant(percentOf(row.value(BusKeys::volume)))
                                                            : QVariant::fromValue(nullptr)}});
        // The second column holds a star for the row marked default and is empty otherwise; its
        // heading is empty too.
        lines.append({row.value(BusKeys::number).toString(),
                      row.value(BusKeys::isDefault).toBool() ? QStringLiteral("*") : QString(),
                      row.value(BusKeys::name).toString(),
                      hasVolume ? CliText::percent(row.value(BusKeys::volume).toDouble()) : QStringLiteral("-")});
    }
    if (json)
        client.printJson(QVariantMap{{QStringLiteral("outputs"), list}});
    else
        client.out() << CliText::table({QStringLiteral("#"), QString(), QStringLiteral("OUTPUT"),
                                        QStringLiteral("VOLUME")},
                                       lines);
    return ExitCode::Ok;
}

// Shared tail of the commands that return rows: an empty optional from client.value turns into
// client.failure()'s exit code, otherwise the given printer runs.
ExitCode printRows(CliClient &client, const std::optional<Rows> &rows, bool json,
                   ExitCode (*print)(CliClient &, const Rows &, bool))
{
    return rows ? print(client, *rows, json) : client.failure();
}

ExitCode printPanel(CliClient &client, const std::optional<QVariantMap> &state, bool json)
{
    // An empty state means the bus call gave nothing back; the exit code comes from failure() and
    // nothing is printed.
    if (!state)
        return client.failure();
    const bool visible = state->value(BusKeys::visible).toBool();
    const QString tab = state->value(BusKeys::tab).toString();
    // JSON always carries both visible and tab, while the text names the tab only when the panel
    // is open.
    if (json)
        client.printJson(QVariantMap{{QStringLiteral("visible"), visible}, {QStringLiteral("tab"), tab}});
    else
        client.out() << (visible ? QStringLiteral("Panel open on %1.\n").arg(CliText::plain(tab))
                                 : QStringLiteral("Panel closed.\n"));
    return ExitCode::Ok;
}

ExitCode printMicrophone(CliClient &client, const std::optional<QVariantMap> &state, bool json)
{
    // As in printPanel, an empty optional means the call failed and only failure()'s code is
    // returned.
    if (!state)
        return client.failure();
    const bool muted = state->value(BusKeys::muted).toBool();
    const bool supported = state->value(BusKeys::supported).toBool();
    // In the text, "not supported" wins over muted, so an input that can't be muted is never
    // reported as muted; JSON reports both flags exactly as they came.
    if (json)
        client.printJson(QVariantMap{{BusKeys::muted, muted}, {BusKeys::supported, supported}});
    else
        client.out() << (!supported ? "Microphone: none that can be muted\n"
                                    : muted ? "Microphone: muted\n" : "Microphone: on\n");
    return ExitCode::Ok;
}

ExitCode printKeepAwake(CliClient &client, const std::optional<QVariantMap> &state, bool json)
{
    // Same failure path as the other state printers, so nothing is printed when client.value gave
    // nothing.
    if (!state)
        return client.failure();
    // The text form prints each status line from the bus as it stands, so the wording of the Keep
    // Awake status comes from the running program.
    const QStringList status = state->value(BusKeys::status).toStringList();
    if (json) {
        const QString expires = state->value(BusKeys::expires).toString();
        // The mode goes through awakeWord so that JSON uses the words a user types ("indefinite"
        // reads "on"); an empty expires becomes null, and autoActive passes through untouched.
        client.printJson(QVariantMap{{BusKeys::mode, awakeWord(state->value(BusKeys::mode).toString())},
                                     {BusKeys::status, status},
                                     {BusKeys::expires, expires.isEmpty() ? QVariant::fromValue(nullptr) : expires},
                                     {BusKeys::autoActive, state->value(BusKeys::autoActive)}});
    } else {
        for (const QString &line : status)
            client.out() << CliText::plain(line) << '\n';
    }
    return ExitCode::Ok;
}

// syncing chooses the text, the bus's status while a sync plays and a fixed sentence otherwise;
// JSON reports both values as given.
ExitCode printSync(CliClient &client, bool syncing, const QString &status, bool json)
{
    if (json)
        client.printJson(QVariantMap{{BusKeys::syncing, syncing}, {BusKeys::status, status}});
    else
        client.out() << CliText::plain(syncing ? status : QStringLiteral("No sync is playing.")) << '\n';
    return ExitCode::Ok;
}

} // namespace

// A function-local static, built once on first call, so the arg() calls and TabNames::list() run
// at first use. The designated initializers must follow Command's member order.
const QList<Command> &commands()
{
    static const QList<Command> table{
        {
            .name = QStringLiteral("displays"),
            .synopsis = QStringLiteral("tavlo displays [--json]"),
            .summary = QStringLiteral("list the displays with their brightness"),
            .description = QStringLiteral(
                "Lists every display Tavlo dims, numbered, with its kind (System: a backlight the\n"
                "system dims; DDC: a monitor over DDC/CI; Software: a gamma ramp or a dimming\n"
                "sheet) and its brightness. A DDC/CI monitor's level is read from the monitor."),
            .arguments = {},
            .parse = noWords,
            .run = [](CliClient &client, const Request &request) {
                // This command takes no words, so it is a plain list call; the method name string
                // goes to client.value along with the reply.
                return printRows(client, client.value(client.displays().List(), QStringLiteral("Displays.List")),
                                 request.json, printDisplays);
            },
        },
        {
            .name = QStringLiteral("brightness"),
            .synopsis = QStringLiteral("tavlo brightness [DISPLAY] [N|+N|-N] [--json]"),
            .summary = QStringLiteral("show or set brightness"),
            .description = QStringLiteral(
                "Sets the brightness of DISPLAY to N percent, or moves it by N. Without\n"
                "DISPLAY every display takes the change; with display sync on, the leading\n"
                "display takes it and the others follow. Without a level, shows the displays.\n"
                "DISPLAY is its number in `tavlo displays` or a part of its name, any case;\n"
                "a lone number is a level, not a display. Shows the displays afterwards.\n"
                "Bind `tavlo brightness +10` and `tavlo brightness -10` to keys to reach\n"
                "every monitor."),
            .arguments = {{ArgumentKind::Display}, {ArgumentKind::Percent}},
            .parse = deviceAndAmount,
            .run = [](CliClient &client, const Request &request) {
                DisplaysProxy &displays = client.displays();
                const std::optional<Amount> &amount = request.amount;
                // A device with no level is a lookup of that single display, and lonePercent
                // supplies the message for a word that was more likely a mistyped level, such as
                // "brightness 150".
                if (!amount && !request.device.isEmpty()) {
                    const auto row = client.value(displays.Display(request.device), QStringLiteral("Displays.Display"),
                                                  lonePercent(request.device, QStringLiteral("display")));
                    // The single row is wrapped in a list so that printDisplays serves both the
                    // lookup and the full list.
                    return row ? printDisplays(client, {*row}, request.json) : client.failure();
                }
                std::optional<Rows> rows;
                // The percent becomes a fraction for the bus, so 50 gives 0.5. The 0 used when
                // there is no amount is never sent, because that case only lists.
                const double fraction = amount ? amount->percent / 100.0 : 0;
                // Whether a device was named and whether the amount is relative choose between the
                // set and step calls, for one display or for all. Each call returns rows, which is
                // how the displays are shown after a change.
                if (!amount)
                    rows = client.value(displays.List(), QStringLiteral("Displays.List"));
                else if (request.device.isEmpty() && amount->relative)
                    rows = client.value(displays.StepAllBrightness(fraction), QStringLiteral("Displays.StepAllBrightness"));
                else if (request.device.isEmpty())
                    rows = client.value(displays.SetAllBrightness(fraction), QStringLiteral("Displays.SetAllBrightness"));
                else if (amount->relative)
                    rows = client.value(displays.StepBrightness(request.device, fraction),
                                        QStringLiteral("Displays.StepBrightness"));
                else
                    rows = client.value(displays.SetBrightness(request.device, fraction),
                                        QStringLiteral("Displays.SetBrightness"));
                return printRows(client, rows, request.json, printDisplays);
            },
        },
        {
            .name = QStringLiteral("outputs"),
            .synopsis = QStringLiteral("tavlo outputs [--json]"),
            .summary = QStringLiteral("list the sound outputs with their volume"),
            .description = QStringLiteral(
                "Lists every sound output, numbered, with its volume; * marks the one the\n"
                "system plays on."),
            .arguments = {},
            .parse = noWords,
            .run = [](CliClient &client, const Request &request) {
                return printRows(client, client.value(client.sound().ListOutputs(), QStringLiteral("Sound.ListOutputs")),
                                 request.json, printOutputs);
            },
        },
        {
            .name = QStringLiteral("volume"),
            .synopsis = QStringLiteral("tavlo volume [OUTPUT] [N|+N|-N] [--json]"),
            .summary = QStringLiteral("show or set a volume"),
            .description = QStringLiteral(
                "Sets the volume of OUTPUT to N percent, or moves it by N. Without OUTPUT the\n"
                "output the system plays on takes it, as the Sound tab's system slider does.\n"
                "Without a level, shows the outputs. OUTPUT is its number in `tavlo outputs`\n"
                "or a part of its name, any case; a lone number is a level."),
            .arguments = {{ArgumentKind::Output}, {ArgumentKind::Percent}},
            .parse = deviceAndAmount,
            .run = [](CliClient &client, const Request &request) {
                SoundProxy &sound = client.sound();
                const std::optional<Amount> &amount = request.amount;
                // Mirrors brightness: a lone OUTPUT that is not a level is looked up by itself,
                // with lonePercent's message offered for a mistyped level.
                if (!amount && !request.device.isEmpty()) {
                    const auto row = client.value(sound.Output(request.device), QStringLiteral("Sound.Output"),
                                                  lonePercent(request.device, QStringLiteral("output")));
                    return row ? printOutputs(client, {*row}, request.json) : client.failure();
                }
                if (!amount) {
                    // The volume alone: the output the system plays on, or all without one.
                    const auto rows = client.value(sound.ListOutputs(), QStringLiteral("Sound.ListOutputs"));
                    if (!rows)
                        return client.failure();
                    // Only rows marked default are kept; if none is marked, every row is printed,
                    // so three outputs with no default print all three.
                    Rows system;
                    for (const QVariantMap &row : *rows) {
                        if (row.value(BusKeys::isDefault).toBool())
                            system.append(row);
                    }
                    return printOutputs(client, system.isEmpty() ? *rows : system, request.json);
                }
                std::optional<Rows> rows;
                // The amount is always set here, because the case without one has already returned
                // above.
                const double fraction = amount->percent / 100.0;
                // Without OUTPUT this uses the system-volume calls, not an all-outputs change as
                // brightness does.
                if (request.device.isEmpty() && amount->relative)
                    rows = client.value(sound.StepSystemVolume(fraction), QStringLiteral("Sound.StepSystemVolume"));
                else if (request.device.isEmpty())
                    rows = client.value(sound.SetSystemVolume(fraction), QStringLiteral("Sound.SetSystemVolume"));
                else if (amount->relative)
                    rows = client.value(sound.StepVolume(request.device, fraction), QStringLiteral("Sound.StepVolume"));
                else
                    rows = client.value(sound.SetVolume(request.device, fraction), QStringLiteral("Sound.SetVolume"));
                return printRows(client, rows, request.json, printOutputs);
            },
        },
        {
            .name = QStringLiteral("output"),
            .synopsis = QStringLiteral("tavlo output OUTPUT [--json]"),
            .summary = QStringLiteral("make an output the system's"),
            .description = QStringLiteral("Makes OUTPUT the output the system plays on. Refused while a sync plays."),
            .arguments = {{ArgumentKind::Output}},
            .parse = [](const QStringList &words, Request &request) {
                // Exactly one word that is not blank; no level is read here, so a number is always
                // taken as an output.
                if (words.size() != 1 || words[0].trimmed().isEmpty())
                    return QStringLiteral("output takes one OUTPUT");
                request.device = words[0];
                return QString();
            },
            .run = [](CliClient &client, const Request &request) {
                // The rows returned are printed like `tavlo outputs`, so the star shows which
                // output is marked default afterwards.
                return printRows(client,
                                 client.value(client.sound().SetDefaultOutput(request.device),
                                              QStringLiteral("Sound.SetDefaultOutput")),
                                 request.json, printOutputs);
            },
        },
        {
            .name = QStringLiteral("sync"),
            .synopsis = QStringLiteral("tavlo sync [OUTPUT OUTPUT... | off] [--json]"),
            .summary = QStringLiteral("play on several outputs at once"),
            .description = QStringLiteral(
                "Plays on the outputs named at once, through Tavlo's combined output, as\n"
                "the Sound tab's Sync does; a sync already playing is replaced. `tavlo sync off`\n"
                "stops it and gives the sound back to the output before. Without arguments,\n"
                "says whether a sync plays."),
            .arguments = {{ArgumentKind::Output}, {ArgumentKind::Word, {QStringLiteral("off")}}},
            .parse = [](const QStringList &words, Request &request) {
                // "off" counts only when it stands alone; among several words it is just an output
                // name for StartSync. With no words, word and items both stay empty, which run
                // reads as a status query.
                if (words.size() == 1 && words[0] == QLatin1String("off"))
                    request.word = words[0];
                else if (words.size() == 1)
                    return QStringLiteral("sync takes two outputs at least, or off");
                else
                    request.items = words;
                return QString();
            },
            .run = [](CliClient &client, const Request &request) {
                SoundProxy &sound = client.sound();
                // done() gives only success or failure, so the reply after stopping is fixed here
                // rather than read back from the bus.
                if (request.word == QLatin1String("off")) {
                    if (!client.done(sound.StopSync(), QStringLiteral("Sound.StopSync")))
                        return client.failure();
                    if (request.json)
                        client.printJson(QVariantMap{{BusKeys::syncing, false}});
                    else
                        client.out() << "Sync stopped.\n";
                    return ExitCode::Ok;
                }
                // Empty items with no "off" word means no arguments were given, so the current
                // sync state is reported.
                if (request.items.isEmpty()) {
                    const auto state = client.value(sound.SyncState(), QStringLiteral("Sound.SyncState"));
                    return state ? printSync(client, state->value(BusKeys::syncing).toBool(),
                                             state->value(BusKeys::status).toString(), request.json)
                                 : client.failure();
                }
                // StartSync returns only the status text; syncing is printed as true without
                // asking the bus again.
                const auto status = client.value(sound.StartSync(request.items), QStringLiteral("Sound.StartSync"));
                return status ? printSync(client, true, *status, request.json) : client.failure();
            },
        },
        {
            .name = QStringLiteral("awake"),
            .synopsis = QStringLiteral("tavlo awake [%1] [--json]").arg(awakeWords().join(u'|')),
            .summary = QStringLiteral("keep the computer awake"),
            .description = QStringLiteral(
                "Keeps the display, and with it the computer, awake for 30 minutes, one or\n"
                "two hours, or until turned off (on); off ends it. Shows the Keep Awake\n"
                "card's status, the automatic keep-awake included."),
            .arguments = {{ArgumentKind::Word, awakeWords()}},
            .parse = [](const QStringList &words, Request &request) {
                // The refusal is rebuilt on every parse and reads: awake takes off, 30m, 1h, 2h or
                // on, not "%1".
                return optionalWord(words, request, awakeWords(),
                                    QStringLiteral("awake takes ") + orList(awakeWords()) + QStringLiteral(", not \"%1\""));
            },
            .run = [](CliClient &client, const Request &request) {
                DeskProxy &desk = client.desk();
                // With no word the state is only read; otherwise the word is mapped through
                // modeOf, so "1h" sends "oneHour". Both calls answer with the state that
                // printKeepAwake shows.
                return printKeepAwake(client,
                                      request.word.isEmpty()
                                          ? client.value(desk.KeepAwake(), QStringLiteral("Desk.KeepAwake"))
                                          : client.value(desk.SetKeepAwake(modeOf(request.word)),
                                                         QStringLiteral("Desk.SetKeepAwake")),
                                      request.json);
            },
        },
        {
            .name = QStringLiteral("lock"),
            .synopsis = QStringLiteral("tavlo lock"),
            .summary = QStringLiteral("lock the keyboard for cleaning"),
            .description = QStringLiteral(
                "Locks the keyboard so that it can be wiped; it unlocks from Tavlo's unlock\n"
                "panel or by itself after two minutes."),
            .arguments = {},
            .parse = noWords,
            .run = [](CliClient &client, const Request &request) {
                // Only success is returned, so the two-minute sentence is fixed here rather than
                // taken from the running program.
                if (!client.done(client.desk().LockKeyboard(), QStringLiteral("Desk.LockKeyboard")))
                    return client.failure();
                if (request.json)
                    client.printJson(QVariantMap{{QStringLiteral("locked"), true}});
                else
                    client.out() << "Keyboard locked for cleaning; it unlocks by itself after two minutes.\n";
                return ExitCode::Ok;
            },
        },
        {
            .name = QStringLiteral("mic"),
            .synopsis = QStringLiteral("tavlo mic [%1] [--json]").arg(micWords.join(u'|')),
            .summary = QStringLiteral("mute the microphone"),
            .description = QStringLiteral(
                "Mutes, unmutes or toggles the default input, as the Desk tab's button does.\n"
                "Without an argument, shows whether it is muted."),
            .arguments = {{ArgumentKind::Word, micWords}},
            .parse = [](const QStringList &words, Request &request) {
                return optionalWord(words, request, micWords,
                                    QStringLiteral("mic takes ") + orList(micWords) + QStringLiteral(", not \"%1\""));
            },
            .run = [](CliClient &client, const Request &request) {
                DeskProxy &desk = client.desk();
                // No word reads the state and "toggle" flips it; any other word sets muted exactly
                // when it equals "mute". Every path prints the state it gets back.
                if (request.word.isEmpty())
                    return printMicrophone(client, client.value(desk.Microphone(), QStringLiteral("Desk.Microphone")),
                                           request.json);
                if (request.word == QLatin1String("toggle"))
                    return printMicrophone(
                        client, client.value(desk.ToggleMicrophone(), QStringLiteral("Desk.ToggleMicrophone")),
                        request.json);
                return printMicrophone(client,
                                       client.value(desk.SetMicrophoneMuted(request.word == QLatin1String("mute")),
                                                    QStringLiteral("Desk.SetMicrophoneMuted")),
                                       request.json);
            },
        },
        {
            .name = QStringLiteral("pocket"),
            .synopsis = QStringLiteral("tavlo pocket add FILE... [--json]"),
            .summary = QStringLiteral("put files into the pocket"),
            .description = QStringLiteral(
                "Puts the files into the pocket; pictures are copied into Tavlo's staging\n"
                "folder first. The pocket holds five items: when the files don't fit, none\n"
                "is added."),
            .arguments = {{ArgumentKind::Word, {QStringLiteral("add")}}, {ArgumentKind::File}},
            .parse = [](const QStringList &words, Request &request) {
                // words.value(0) is empty when no word was given, so a bare `pocket` gets the same
                // usage message as an unknown subcommand.
                if (words.value(0) != QLatin1String("add"))
                    return QStringLiteral("pocket takes add FILE...");
                if (words.size() == 1)
                    return QStringLiteral("pocket add takes one FILE at least");
                // "add" is dropped and every remaining word is a path, duplicates included.
                request.items = words.mid(1);
                return QString();
            },
            .run = [](CliClient &client, const Request &request) {
                QStringList paths;
                // Every path is checked before the bus is called, so a single missing file or
                // folder stops the whole batch and nothing is sent.
                for (const QString &item : request.items) {
                    const QFileInfo file(item);
                    // Checked here: the running Tavlo's folder is not the caller's, and
                    // a missing file would sit in the pocket as a dead item. Like a
                    // device that is not there, a usage error.
                    if (!file.exists()) {
                        client.err() << "tavlo: no such file: " << CliText::plain(item) << "; nothing was added"
                                     << Qt::endl;
                        return ExitCode::Usage;
                    }
                    if (file.isDir()) {
                        client.err() << "tavlo: a folder, not a file: " << CliText::plain(item)
                                     << "; nothing was added" << Qt::endl;
                        return ExitCode::Usage;
                    }
                    // Made absolute against this process's current folder before it goes over the
                    // bus.
                    paths.append(file.absoluteFilePath());
                }
                const auto added = client.value(client.pocket().Add(paths), QStringLiteral("Pocket.Add"));
                if (!added)
                    return client.failure();
                if (request.json)
                    client.printJson(QVariantMap{{QStringLiteral("added"), *added}});
                else
                    client.out() << (*added == 1 ? QStringLiteral("Added 1 file to the pocket.\n")
                                                 : QStringLiteral("Added %1 files to the pocket.\n").arg(*added));
                return ExitCode::Ok;
            },
        },
        {
            .name = QStringLiteral("show"),
            .synopsis = QStringLiteral("tavlo show [%1] [--json]").arg(tabChoice()),
            .summary = QStringLiteral("open the panel"),
            .description = QStringLiteral("Opens the panel, on the tab named."),
            .arguments = {{ArgumentKind::Word, TabNames::list()}},
            .parse = [](const QStringList &words, Request &request) {
                // An empty word passes the allowed check and reaches Show as an empty string when
                // no tab is named.
                return optionalWord(words, request, TabNames::list(), tabRefusal());
            },
            .run = [](CliClient &client, const Request &request) {
                return printPanel(client, client.value(client.panel().Show(request.word), QStringLiteral("Panel.Show")),
                                  request.json);
            },
        },
        {
            .name = QStringLiteral("hide"),
            .synopsis = QStringLiteral("tavlo hide [--json]"),
            .summary = QStringLiteral("close the panel"),
            .description = QStringLiteral("Closes the panel."),
            .arguments = {},
            .parse = noWords,
            .run = [](CliClient &client, const Request &request) {
                // Hide takes no tab; its reply is printed the same way as Show's and Toggle's.
                return printPanel(client, client.value(client.panel().Hide(), QStringLiteral("Panel.Hide")),
                                  request.json);
            },
        },
        {
            .name = QStringLiteral("toggle"),
            .synopsis = QStringLiteral("tavlo toggle [%1] [--json]").arg(tabChoice()),
            .summary = QStringLiteral("open or close the panel"),
            .description = QStringLiteral(
                "Closes the panel when it is open (on the tab named, if one is), else opens\n"
                "it on that tab."),
            .arguments = {{ArgumentKind::Word, TabNames::list()}},
            .parse = [](const QStringList &words, Request &request) {
                // Parsed the same way as show, so the same tab names are accepted and refused with
                // the same text.
                return optionalWord(words, request, TabNames::list(), tabRefusal());
            },
            .run = [](CliClient &client, const Request &request) {
                return printPanel(client,
                                  client.value(client.panel().Toggle(request.word), QStringLiteral("Panel.Toggle")),
                                  request.json);
            },
        },
    };
    // Returns a reference to the one static table, so every caller in the process shares it.
    return table;
}

} // namespace CommandLine
