#include "commandline.h"

#include <QRegularExpression>

namespace CommandLine {

namespace {

struct Command
{
    const char *name;
    const char *synopsis;
    const char *summary;
    const char *description;
};

// Help in the order `tavlo --help` lists it.
const Command commands[] = {
    {"displays", "tavlo displays [--json]", "list the displays with their brightness",
     "Lists every display Tavlo dims, numbered, with its kind (System: a backlight the\n"
     "system dims; DDC: a monitor over DDC/CI; Software: a gamma ramp or a dimming\n"
     "sheet) and its brightness. A DDC/CI monitor's level is read from the monitor."},
    {"brightness", "tavlo brightness [DISPLAY] [N|+N|-N] [--json]", "show or set brightness",
     "Sets the brightness of DISPLAY to N percent, or moves it by N. Without\n"
     "DISPLAY every display takes the change; with display sync on, the leading\n"
     "display takes it and the others follow. Without a level, shows the displays.\n"
     "DISPLAY is its number in `tavlo displays` or a part of its name, any case;\n"
     "a lone number is a level, not a display. Shows the displays afterwards.\n"
     "Bind `tavlo brightness +10` and `tavlo brightness -10` to keys to reach\n"
     "every monitor."},
    {"outputs", "tavlo outputs [--json]", "list the sound outputs with their volume",
     "Lists every sound output, numbered, with its volume; * marks the one the\n"
     "system plays on."},
    {"volume", "tavlo volume [OUTPUT] [N|+N|-N] [--json]", "show or set a volume",
     "Sets the volume of OUTPUT to N percent, or moves it by N. Without OUTPUT the\n"
     "output the system plays on takes it, as the Sound tab's system slider does.\n"
     "Without a level, shows the outputs. OUTPUT is its number in `tavlo outputs`\n"
     "or a part of its name, any case; a lone number is a level."},
    {"output", "tavlo output OUTPUT [--json]", "make an output the system's",
     "Makes OUTPUT the output the system plays on. Refused while a sync plays."},
    {"sync", "tavlo sync [OUTPUT OUTPUT... | off] [--json]", "play on several outputs at once",
     "Plays on the outputs named at once, through Tavlo's combined output, as\n"
     "the Sound tab's Sync does; a sync already playing is replaced. `tavlo sync off`\n"
     "stops it and gives the sound back to the output before. Without arguments,\n"
     "says whether a sync plays."},
    {"awake", "tavlo awake [off|30m|1h|2h|on] [--json]", "keep the computer awake",
     "Keeps the display, and with it the computer, awake for 30 minutes, one or\n"
     "two hours, or until turned off (on); off ends it. Shows the Keep Awake\n"
     "card's status, the automatic keep-awake included."},
    {"lock", "tavlo lock", "lock the keyboard for cleaning",
     "Locks the keyboard so that it can be wiped; it unlocks from Tavlo's unlock\n"
     "panel or by itself after two minutes."},
    {"mic", "tavlo mic [mute|unmute|toggle] [--json]", "mute the microphone",
     "Mutes, unmutes or toggles the default input, as the Desk tab's button does.\n"
     "Without an argument, shows whether it is muted."},
    {"pocket", "tavlo pocket add FILE... [--json]", "put files into the pocket",
     "Puts the files into the pocket; pictures are copied into Tavlo's staging\n"
     "folder first. The pocket holds five items: when the files don't fit, none\n"
     "is added."},
    {"show", "tavlo show [sound|screens|desk|pocket] [--json]", "open the panel",
     "Opens the panel, on the tab named."},
    {"hide", "tavlo hide [--json]", "close the panel", "Closes the panel."},
    {"toggle", "tavlo toggle [sound|screens|desk|pocket] [--json]", "open or close the panel",
     "Closes the panel when it is open (on the tab named, if one is), else opens\n"
     "it on that tab."},
};

const Command *find(const QString &name)
{
    for (const Command &command : commands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

const QStringList tabs{QStringLiteral("sound"), QStringLiteral("screens"), QStringLiteral("desk"),
                       QStringLiteral("pocket")};

Parsed usage(const QString &text)
{
    return {std::nullopt, text};
}

QRegularExpressionMatch amountMatch(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([+-]?)([0-9]+(?:\\.[0-9]+)?)%?$"));
    return form.match(text);
}

} // namespace

bool wantsCommand(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument != QLatin1String("--simulate"))
            return true;
    }
    return false;
}

std::optional<Amount> amount(const QString &text)
{
    const QRegularExpressionMatch match = amountMatch(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(2).toDouble();
    if (value > 100)
        return std::nullopt;
    const QString sign = match.captured(1);
    return Amount{sign == QLatin1String("-") ? -value : value, !sign.isEmpty()};
}

bool looksLikeAmount(const QString &text)
{
    return amountMatch(text).hasMatch();
}

Parsed parse(const QStringList &arguments)
{
    Request request;
    QStringList words;
    bool wantsHelp = false;
    bool optionsEnd = false;
    for (const QString &argument : arguments) {
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && argument == QLatin1String("--json")) {
            request.json = true;
        } else if (!optionsEnd && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            wantsHelp = true;
        } else if (!optionsEnd && argument.startsWith(QLatin1Char('-')) && !looksLikeAmount(argument)
                   && argument != QLatin1String("-")) {
            return usage(QStringLiteral("unknown option %1").arg(argument));
        } else {
            words.append(argument);
        }
    }
    if (wantsHelp || words.isEmpty() || words.first() == QLatin1String("help")) {
        if (!words.isEmpty() && words.first() == QLatin1String("help"))
            words.removeFirst();
        if (words.size() > 1)
            return usage(QStringLiteral("help takes one command"));
        if (!words.isEmpty() && !find(words.first()))
            return usage(QStringLiteral("no command \"%1\"").arg(words.first()));
        request.command = QStringLiteral("help");
        request.word = words.value(0);
        return {request, {}};
    }

    request.command = words.takeFirst();
    const QString &name = request.command;
    if (!find(name))
        return usage(QStringLiteral("no command \"%1\"").arg(name));
    const auto tooMany = [&] { return usage(QStringLiteral("too many arguments for %1").arg(name)); };

    if (name == QLatin1String("displays") || name == QLatin1String("outputs") || name == QLatin1String("lock")
        || name == QLatin1String("hide")) {
        if (!words.isEmpty())
            return tooMany();
    } else if (name == QLatin1String("brightness") || name == QLatin1String("volume")) {
        if (words.size() > 2)
            return tooMany();
        if (words.size() == 2) {
            request.device = words[0];
            request.amount = amount(words[1]);
            if (!request.amount)
                return usage(QStringLiteral("\"%1\" is not a percent (N, +N or -N, 0 to 100)").arg(words[1]));
        } else if (words.size() == 1) {
            request.amount = amount(words[0]);
            if (!request.amount)
                request.device = words[0];
        }
        if (request.device.trimmed().isEmpty() && words.size() == 2)
            return usage(QStringLiteral("an empty name names nothing"));
    } else if (name == QLatin1String("output")) {
        if (words.size() != 1 || words[0].trimmed().isEmpty())
            return usage(QStringLiteral("output takes one OUTPUT"));
        request.device = words[0];
    } else if (name == QLatin1String("sync")) {
        if (words.size() == 1 && words[0] == QLatin1String("off")) {
            request.word = words[0];
        } else if (words.size() == 1) {
            return usage(QStringLiteral("sync takes two outputs at least, or off"));
        } else {
            request.items = words;
        }
    } else if (name == QLatin1String("awake")) {
        static const QStringList modes{QStringLiteral("off"), QStringLiteral("30m"), QStringLiteral("1h"),
                                       QStringLiteral("2h"), QStringLiteral("on")};
        if (words.size() > 1)
            return tooMany();
        if (!words.isEmpty() && !modes.contains(words[0]))
            return usage(QStringLiteral("awake takes off, 30m, 1h, 2h or on, not \"%1\"").arg(words[0]));
        request.word = words.value(0);
    } else if (name == QLatin1String("mic")) {
        static const QStringList actions{QStringLiteral("mute"), QStringLiteral("unmute"), QStringLiteral("toggle")};
        if (words.size() > 1)
            return tooMany();
        if (!words.isEmpty() && !actions.contains(words[0]))
            return usage(QStringLiteral("mic takes mute, unmute or toggle, not \"%1\"").arg(words[0]));
        request.word = words.value(0);
    } else if (name == QLatin1String("pocket")) {
        if (words.value(0) != QLatin1String("add"))
            return usage(QStringLiteral("pocket takes add FILE..."));
        words.removeFirst();
        if (words.isEmpty())
            return usage(QStringLiteral("pocket add takes one FILE at least"));
        request.items = words;
    } else if (name == QLatin1String("show") || name == QLatin1String("toggle")) {
        if (words.size() > 1)
            return tooMany();
        if (!words.isEmpty() && !tabs.contains(words[0]))
            return usage(QStringLiteral("no tab \"%1\"; one of sound, screens, desk, pocket").arg(words[0]));
        request.word = words.value(0);
    }
    return {request, {}};
}

QString overview()
{
    QString text = QStringLiteral("Usage: tavlo [--simulate]\n"
                                  "       tavlo COMMAND [ARGUMENTS] [--json]\n\n"
                                  "Without a command, starts Tavlo in the tray, or opens and closes the panel of\n"
                                  "the Tavlo that runs. --simulate runs it on a built-in demo machine instead of\n"
                                  "this computer. A command acts on the running Tavlo:\n\n");
    for (const Command &command : commands)
        text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(command.name), -12).arg(QString::fromLatin1(command.summary));
    text += QStringLiteral("\n  --json      print the result as JSON\n"
                           "  --help      this text; `tavlo help COMMAND` or `tavlo COMMAND --help` for a\n"
                           "              command's own\n\n")
            + exitStatuses();
    return text;
}

QString exitStatuses()
{
    return QStringLiteral("Exit status: 0 done; 1 refused or failed, the reason on stderr (an answer\n"
                          "on the bus that is not this Tavlo's and output that could not be written\n"
                          "included); 2 a usage error, or a DISPLAY, OUTPUT or FILE that names nothing\n"
                          "(or more than one device) or is not UTF-8; 3 no Tavlo is running.\n");
}

QString help(const QString &name)
{
    if (name.isEmpty())
        return overview();
    const Command *command = find(name);
    if (!command)
        return {};
    QString description = QString::fromUtf8(command->description);
    description.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    QString statuses = exitStatuses();
    statuses.chop(1);
    statuses.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return QStringLiteral("NAME\n    tavlo %1 - %2\n\nSYNOPSIS\n    %3\n\nDESCRIPTION\n    %4\n\nEXIT STATUS\n    %5\n")
        .arg(QString::fromLatin1(command->name), QString::fromLatin1(command->summary),
             QString::fromLatin1(command->synopsis), description, statuses);
}

} // namespace CommandLine
