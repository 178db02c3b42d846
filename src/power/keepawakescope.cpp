/*
 * Converts keep-awake scopes to and from their raw strings; parsing runs each of allCases through
 * rawValue, so an unknown or differently cased string yields nothing.
 */
#include "keepawakescope.h"

namespace KeepAwakeScope {

QString rawValue(Scope scope)
{
    switch (scope) {
    case Screen:
        return QStringLiteral("screen");
    case System:
        return QStringLiteral("system");
    case LidClosed:
        return QStringLiteral("lid");
    }
    return {};
}

std::optional<Scope> fromRawValue(const QString &raw)
{
    for (Scope scope : allCases) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

} // namespace KeepAwakeScope
