// Calls com.tavlo.Tavlo the same way COUNT times over one connection, as
// whichever user runs it:
//   buscaller ADDRESS COUNT INTERFACE MEMBER [ARGUMENT...]
// An INTERFACE of "-" sends the call without one. An ARGUMENT is a string,
// or a variant that holds one when it starts with "v:". Prints the
// connection's unique name, then for each call "ok" or the error's name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: buscaller ADDRESS COUNT INTERFACE MEMBER [ARGUMENT...]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("caller"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "buscaller: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("com.tavlo.Tavlo"), QStringLiteral("/com/tavlo/Tavlo"),
                                                       args[3] == QLatin1String("-") ? QString() : args[3], args[4]);
    QVariantList arguments;
    for (const QString &argument : args.mid(5))
        arguments.append(argument.startsWith(QLatin1String("v:")) ? QVariant::fromValue(QDBusVariant(argument.mid(2)))
                                                                   : QVariant(argument));
    call.setArguments(arguments);
    std::printf("%s\n", qPrintable(bus.baseService()));
    for (int i = 0, count = args[2].toInt(); i < count; ++i) {
        const QDBusMessage reply = bus.call(call);
        std::printf("%s\n", reply.type() == QDBusMessage::ReplyMessage ? "ok" : qPrintable(reply.errorName()));
    }
    return 0;
}
