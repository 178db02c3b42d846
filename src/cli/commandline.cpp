/*
 * Reads `tavlo` arguments into a Request without reaching the bus, and writes the help texts from
 * the command table. parse separates options from words and settles --version and help first. It
 * then hands the remaining words to the found command's own parse function. amount and
 * looksLikeAmount share one pattern, so a signed number is told apart from an option. help and
 * overview both end with exitStatuses.
 */
#include "commandline.h"

#include <QRegularExpression>

namespace CommandLine {

namespace {

Parsed usage(const QString &text)
{
    return {std::nullopt, text};
}

QRegularExpressionMatch amountMatch(const QString &text)
{
    // An optional sign, digits with an optional decimal part, and an optional "%": "+5%" and "2.5"
    // match, while "5.", ".5" and "1e2" don't.
    static const QRegularExpression form(QStringLiteral("^([+-]?)([0-9]+(?:\\.[0-9]+)?)%?$"));
    return form.match(text);
}

} // namespace

const Command *find(const QString &name)
{
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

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
    // Only the upper bound needs checking, since the pattern admits no negative magnitude. "-150"
    // still fits looksLikeAmount, so it reaches the command's parser as a word rather than failing
    // as an unknown option.
    if (value > 100)
        return std::nullopt;
    const QString sign = match.captured(1);
    // Any written sign makes the amount relative: "-5%" gives {-5, true}, "+0" gives {0, true} and
    // "40" gives {40, false}.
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
    bool wantsVersion = false;
    bool optionsEnd = false;
    for (const QString &argument : arguments) {
        // After "--", every argument is a word, so a file whose name starts with "-" can still be
        // passed.
        if (!optionsEnd && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && argument == QLatin1String("--json")) {
            request.json = true;
        } else if (!optionsEnd && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            wantsHelp = true;
        } else if (!optionsEnd && argument == QLatin1String("--version")) {
            wantsVersion = true;
        } else if (!optionsEnd && argument.startsWith(QLatin1Char('-')) && !looksLikeAmount(argument)
                   && argument != QLatin1String("-")) {
            return usage(QStringLiteral("unknown option %1").arg(argument));
        } else {
            words.append(argument);
        }
    }
    // --help wins over --version when both are given; --version alongside any word is a usage
    // error.
    if (wantsVersion && !wantsHelp) {
        if (!words.isEmpty())
            return usage(QStringLiteral("--version takes no command"));
        request.command = QStringLiteral("version");
        return {request, {}};
    }
    // `tavlo`, `tavlo --help`, `tavlo help volume` and `tavlo volume --help` all land here. In the
    // last two, words end up as ["volume"], which asks for that command's help.
    if (wantsHelp || words.isEmpty() || words.first() == QLatin1String("help")) {
        if (!words.isEmpty() && words.first() == QLatin1String("help"))
            words.removeFirst();
        // `tavlo volume 50 --help` leaves ["volume", "50"] and is refused rather than guessed.
        if (words.size() > 1)
            return usage(QStringLiteral("help takes one command"));
        if (!words.isEmpty() && !find(words.first()))
            return usage(QStringLiteral("no command \"%1\"").arg(words.first()));
        request.command = QStringLiteral("help");
        request.word = words.value(0);
        return {request, {}};
    }

    // words can't be empty here, because an empty list went to help above.
    request.command = words.takeFirst();
    const Command *command = find(request.command);
    if (!command)
        return usage(QStringLiteral("no command \"%1\"").arg(request.command));
    if (const QString error = command->parse(words, request); !error.isEmpty())
        return usage(error);
    return {request, {}};
}

QString overview()
{
    QString text = QStringLiteral("Usage: tavlo [--simulate]\n"
                                  "       tavlo COMMAND [ARGUMENTS] [--json]\n\n"
                                  "Without a command, starts Tavlo in the tray, or opens and closes the panel of\n"
                                  "the Tavlo that runs. --simulate runs it on a built-in demo machine instead of\n"
                                  "this computer. A command acts on the running Tavlo:\n\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1%2\n").arg(command.name, -12).arg(command.summary);
    text += QStringLiteral("\n  --json      print the result as JSON\n"
                           "  --version   Tavlo's version\n"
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
    QString description = command->description;
    // Continuation lines get four spaces so they sit under the DESCRIPTION heading like the first.
    description.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    QString statuses = exitStatuses();
    // The trailing newline is chopped first; otherwise the replace would add an indented blank
    // line before the template's own closing newline.
    statuses.chop(1);
    statuses.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return QStringLiteral("NAME\n    tavlo %1 - %2\n\nSYNOPSIS\n    %3\n\nDESCRIPTION\n    %4\n\nEXIT STATUS\n    %5\n")
        .arg(command->name, command->summary, command->synopsis, description, statuses);
}

} // namespace CommandLine
