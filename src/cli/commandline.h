#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class CliClient;

// The commands of `tavlo COMMAND ...`: their table, and reading the
// arguments without reaching the running Tavlo.
namespace CommandLine {

// What `tavlo COMMAND` ends with; exitStatuses() tells scripts the same.
enum class ExitCode {
    Ok = 0,
    Failed = 1,     // refused or failed: Tavlo said no, answered wrongly, or the output was not written
    Usage = 2,      // the arguments are wrong, or a DISPLAY, OUTPUT or FILE in them names nothing
    NotRunning = 3, // no Tavlo on the session bus
};

// A percent to go to, or to move by.
struct Amount
{
    double percent = 0;
    bool relative = false;
};

struct Request
{
    QString command;         // "displays", "brightness", ...; "help" for help, "version" for --version
    bool json = false;
    QString device;          // DISPLAY or OUTPUT; empty for all, or the system output
    std::optional<Amount> amount;
    QString word;            // awake mode, mic action, panel tab, help topic, "off" of sync
    QStringList items;       // sync's outputs, pocket's files
};

struct Parsed
{
    std::optional<Request> request;
    QString error;           // a usage error when there is no request
};

// What a command's argument is, for its help, a manual page and completion.
enum class ArgumentKind {
    Display, // a display's number in `tavlo displays` or a part of its name
    Output,  // a sound output's, as in `tavlo outputs`
    Percent, // N, +N or -N
    Word,    // one of the argument's words
    File,    // a file's path
};

struct Argument
{
    ArgumentKind kind;
    QStringList words; // what a Word argument takes
};

// One command, whole: its help, the arguments it takes, how they are read
// and how it runs. `tavlo --help` and `tavlo help COMMAND` are made from these.
struct Command
{
    QString name;
    QString synopsis;    // "tavlo volume [OUTPUT] [N|+N|-N] [--json]"
    QString summary;     // for the list of commands
    QString description; // lines of at most 80 characters, without the last newline
    QList<Argument> arguments;
    // Reads the words after the command's name into request; the usage
    // error when they don't fit.
    QString (*parse)(const QStringList &words, Request &request);
    // Runs the request against the running Tavlo and prints its result.
    ExitCode (*run)(CliClient &client, const Request &request);
};

// Every command, in the order `tavlo --help` lists them.
const QList<Command> &commands();
const Command *find(const QString &name);

// True when the arguments ask for a command rather than the panel: plain
// `tavlo` and `tavlo --simulate` start Tavlo itself.
bool wantsCommand(const QStringList &arguments);
// arguments without the program's name.
Parsed parse(const QStringList &arguments);
// "N", "+N", "-N", each with an optional "%"; N from 0 to 100.
std::optional<Amount> amount(const QString &text);
// Written as an amount is, whatever its size: "150" and "-150" too.
bool looksLikeAmount(const QString &text);

// `tavlo --help`, and `tavlo help COMMAND`; empty for an unknown command.
QString overview();
QString help(const QString &command);
// The exit statuses, for every command's help.
QString exitStatuses();
// The manual page tavlo(1) in roff, and the bash completion script, made
// from the same table.
QString manPage(const QString &version);
QString bashCompletion();

} // namespace CommandLine
