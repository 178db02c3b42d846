#include "tavlotab.h"

namespace TavloTab {

QString rawValue(Tab tab)
{
    switch (tab) {
    case Sound: return QStringLiteral("sound");
    case Screens: return QStringLiteral("screens");
    case Desk: return QStringLiteral("desk");
    case Pocket: return QStringLiteral("pocket");
    }
    return {};
}

QString label(Tab tab)
{
    switch (tab) {
    case Sound: return QStringLiteral("Sound");
    case Screens: return QStringLiteral("Screens");
    case Desk: return QStringLiteral("Desk");
    case Pocket: return QStringLiteral("Pocket");
    }
    return {};
}

QString symbol(Tab tab)
{
    switch (tab) {
    case Sound: return QStringLiteral("speaker.wave.2.fill");
    case Screens: return QStringLiteral("display");
    case Desk: return QStringLiteral("bolt.fill");
    case Pocket: return QStringLiteral("tray.fill");
    }
    return {};
}

std::optional<Tab> fromRawValue(const QString &raw)
{
    for (Tab tab : allCases) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

} // namespace TavloTab
