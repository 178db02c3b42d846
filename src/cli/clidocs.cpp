// The manual page and the shell completion, made from the command table so
// that they say what `tavlo --help` says.
#include "commandline.h"

namespace CommandLine {

namespace {

// Text as roff prints it: backslashes and hyphens escaped, and a line that
// starts with a control character kept as text.
QString roff(const QString &text)
{
    QString out = text;
    // Backslashes go first: if hyphens were escaped before them, the "\-" just made would become
    // "\e-".
    out.replace(u'\\', QStringLiteral("\\e"));
    out.replace(u'-', QStringLiteral("\\-"));
    // Split into lines because a roff request is only recognised at the start of a line; "\&" is a
    // zero-width character, so a description line beginning ".5 s" prints as text instead of being
    // read as a request.
    QStringList lines = out.split(u'\n');
    for (QString &line : lines) {
        if (line.startsWith(u'.') || line.startsWith(u'\''))
            line.prepend(QStringLiteral("\\&"));
    }
    return lines.join(u'\n');
}

// These are the words the completion script looks for in " $kinds "; only "display", "output" and
// "file" trigger extra completions there.
QString kindWord(ArgumentKind kind)
{
    switch (kind) {
    case ArgumentKind::Display: return QStringLiteral("display");
    case ArgumentKind::Output: return QStringLiteral("output");
    case ArgumentKind::Percent: return QStringLiteral("percent");
    case ArgumentKind::Word: return QStringLiteral("word");
    case ArgumentKind::File: return QStringLiteral("file");
    }
    // Reached only by a value outside the listed kinds; it then gives an empty word.
    return {};
}

} // namespace

QString manPage(const QString &version)
{
    // The version is escaped because it lands inside the quoted header; the date field is left as
    // "".
    QString page = QStringLiteral(".TH TAVLO 1 \"\" \"Tavlo %1\" \"User Commands\"\n").arg(roff(version));
    page += QStringLiteral(".SH NAME\ntavlo \\- desk tools in the tray: sound, screens, keep\\-awake and a file pocket\n");
    page += QStringLiteral(".SH SYNOPSIS\n.B tavlo\n[\\-\\-simulate]\n.br\n.B tavlo\n"
                           "\\fICOMMAND\\fR [\\fIARGUMENTS\\fR] [\\-\\-json]\n.br\n.B tavlo\n\\-\\-version "
                           "[\\-\\-json]\n");
    page += QStringLiteral(".SH DESCRIPTION\nWithout a command, starts Tavlo in the tray, or opens and closes the "
                           "panel of the Tavlo that runs. \\-\\-simulate runs it on a built\\-in demo machine "
                           "instead of this computer. A command acts on the running Tavlo over the session bus.\n");
    page += QStringLiteral(".SH COMMANDS\n");
    // Each command becomes a tagged paragraph; the description sits between .nf and .fi so its
    // line breaks stay as the table wrote them.
    for (const Command &command : commands()) {
        page += QStringLiteral(".TP\n.B %1\n%2.\n.nf\n%3\n.fi\n")
                    .arg(roff(command.synopsis), roff(command.summary), roff(command.description));
    }
    page += QStringLiteral(".SH OPTIONS\n"
                           ".TP\n.B \\-\\-json\nprint the result as JSON\n"
                           ".TP\n.B \\-\\-help\nthe list of commands; \\fBtavlo help\\fR \\fICOMMAND\\fR for a "
                           "command's own\n"
                           ".TP\n.B \\-\\-version\nTavlo's version\n"
                           ".TP\n.B \\-\\-simulate\nruns Tavlo on the built\\-in demo machine\n");
    // exitStatuses is wrapped for an 80-column terminal. Its newlines become spaces so roff fills
    // the paragraph itself, and trimmed drops the space left by the last newline.
    QString statuses = exitStatuses();
    statuses.replace(u'\n', u' ');
    page += QStringLiteral(".SH EXIT STATUS\n%1\n").arg(roff(statuses.trimmed()));
    page += QStringLiteral(".SH FILES\n.TP\n.I $XDG_CONFIG_HOME/tavlo/settings.json\nwhat Tavlo keeps of the "
                           "setup (\\fIsettings\\-demo.json\\fR with \\-\\-simulate)\n");
    return page;
}

QString bashCompletion()
{
    // Per command: the kinds of its arguments and the words it takes.
    QString cases;
    QStringList names;
    // Each command adds one case arm. Every argument contributes its kind, while only Word
    // arguments bring words, so a command taking an Output and a Percent gives kinds="output
    // percent" and words="".
    for (const Command &command : commands()) {
        names.append(command.name);
        QStringList kinds;
        QStringList words;
        for (const Argument &argument : command.arguments) {
            kinds.append(kindWord(argument.kind));
            words += argument.words;
        }
        cases += QStringLiteral("        %1) kinds=\"%2\" words=\"%3\" ;;\n")
                     .arg(command.name, kinds.join(u' '), words.join(u' '));
    }
    // The first word after tavlo that doesn't start with "-" is taken as the command; until one is
    // typed, command names and global options are offered. %1 appears twice, for the top level and
    // for help. Display and output numbers come from the first column of the running Tavlo's
    // lists, skipping the header line; with no Tavlo running, stderr is dropped and only the
    // table's words remain.
    return QStringLiteral(
               "# bash completion for tavlo, made from its table of commands\n"
               "_tavlo() {\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} kinds=\"\" words=\"\" i command=\"\"\n"
               "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
               "        case ${COMP_WORDS[i]} in -*) ;; *) command=${COMP_WORDS[i]}; break ;; esac\n"
               "    done\n"
               "    if [ -z \"$command\" ]; then\n"
               "        COMPREPLY=($(compgen -W \"%1 help --help --version --json --simulate\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    case $command in\n"
               "%2"
               "        help) COMPREPLY=($(compgen -W \"%1\" -- \"$cur\")); return ;;\n"
               "    esac\n"
               "    case $cur in -*) COMPREPLY=($(compgen -W \"--json --help\" -- \"$cur\")); return ;; esac\n"
               "    # Displays and outputs by their numbers, as the running Tavlo lists them.\n"
               "    case \" $kinds \" in *\" display \"*)\n"
               "        words+=\" $(tavlo displays 2>/dev/null | awk 'NR > 1 { print $1 }')\" ;; esac\n"
               "    case \" $kinds \" in *\" output \"*)\n"
               "        words+=\" $(tavlo outputs 2>/dev/null | awk 'NR > 1 { print $1 }')\" ;; esac\n"
               "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
               "    case \" $kinds \" in *\" file \"*) COMPREPLY+=($(compgen -f -- \"$cur\")) ;; esac\n"
               "}\n"
               "complete -o filenames -F _tavlo tavlo\n")
        .arg(names.join(u' '), cases);
}

} // namespace CommandLine
