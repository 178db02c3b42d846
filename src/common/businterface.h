#pragma once

#include <QString>

// The names of Tavlo's session-bus service that both sides use: the running
// Tavlo publishes them, the command line calls them. The interfaces are
// defined in src/bus/interfaces.
namespace BusInterface {

inline const QString serviceName = QStringLiteral("com.tavlo.Tavlo");
inline const QString objectPath = QStringLiteral("/com/tavlo/Tavlo");

// Error names beyond D-Bus's own: the device named is not there (or more
// than one has that name), or it refused.
inline const QString noSuchDevice = QStringLiteral("com.tavlo.Tavlo.Error.NoSuchDevice");
inline const QString ambiguous = QStringLiteral("com.tavlo.Tavlo.Error.Ambiguous");
inline const QString refused = QStringLiteral("com.tavlo.Tavlo.Error.Refused");
inline const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

} // namespace BusInterface
