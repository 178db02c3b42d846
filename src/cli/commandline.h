#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The commands of `tavlo COMMAND ...`, read from the arguments without
// reaching the running Tavlo.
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
    QString command;         // "displays", "brightness", ...; "help" for help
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

} // namespace CommandLine
