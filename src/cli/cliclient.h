#pragma once

#include "commandline.h"

#include <QDBusConnection>
#include <QTextStream>

// Runs one command against the Tavlo on the bus and prints its result:
// aligned text for people, JSON with --json; the reason of a failure on err.
class CliClient
{
public:
    CliClient(QDBusConnection bus, QTextStream &out, QTextStream &err);

    CommandLine::ExitCode run(const CommandLine::Request &request);

private:
    struct Answer
    {
        CommandLine::ExitCode code = CommandLine::ExitCode::Ok;
        QVariantList values;
    };

    // The reply's arguments when their signature is the one given.
    Answer call(const QString &interface, const QString &method, const QString &signature,
                const QVariantList &arguments = {});
    CommandLine::ExitCode displays(const CommandLine::Request &request);
    CommandLine::ExitCode sound(const CommandLine::Request &request);
    CommandLine::ExitCode desk(const CommandLine::Request &request);
    CommandLine::ExitCode pocket(const CommandLine::Request &request);
    CommandLine::ExitCode panel(const CommandLine::Request &request);
    void printDisplays(const QList<QVariantMap> &rows, const QString &only, bool json);
    void printOutputs(const QList<QVariantMap> &rows, const QString &only, bool json);
    void printJson(const QVariant &value);

    QDBusConnection m_bus;
    QTextStream &m_out;
    QTextStream &m_err;
};

// The entry of `tavlo COMMAND`: no GUI, only the bus.
int runCommandLine(int argc, char *argv[]);
