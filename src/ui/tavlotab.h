#pragma once

#include "common/tabnames.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>

// The panel's tabs. The table below is their one home: the tab bar, the
// content and the enum's order all come from it; their ids, which scripts
// name them by too, from common/tabnames.h. A new tab is a value here, its
// id there, a row of the table, its view's QML file (with the models it
// shows, in ContentView.qml) and, if it shows live state, its refresh in the
// tray program's AppDelegate.
namespace TavloTab {
Q_NAMESPACE
QML_ELEMENT

enum Tab { Sound, Screens, Desk, Pocket };
Q_ENUM_NS(Tab)

struct Descriptor
{
    Tab tab;
    // Names the tab in objectNames ("tab_sound").
    const char16_t *id;
    const char16_t *label;
    const char16_t *symbol;
    // The QML type that shows the tab's content.
    const char16_t *view;
};

// In the order of the tab bar.
inline constexpr Descriptor table[] = {
    {Sound, TabNames::sound, u"Sound", u"speaker.wave.2.fill", u"SoundTab"},
    {Screens, TabNames::screens, u"Screens", u"display", u"ScreensTab"},
    {Desk, TabNames::desk, u"Desk", u"bolt.fill", u"DeskTab"},
    {Pocket, TabNames::pocket, u"Pocket", u"tray.fill", u"PocketTab"},
};

constexpr bool tableFollowsTheEnum()
{
    for (int i = 0; i < int(std::size(table)); ++i) {
        if (table[i].tab != i || table[i].id != TabNames::all[i])
            return false;
    }
    return std::size(table) == std::size(TabNames::all);
}
// The views pick a tab's row by its value; a script names it as TabNames does.
static_assert(tableFollowsTheEnum(), "the tab table must list the tabs in the order of the enum and of TabNames");

inline constexpr auto allCases = [] {
    std::array<Tab, std::size(table)> tabs{};
    for (std::size_t i = 0; i < tabs.size(); ++i)
        tabs[i] = table[i].tab;
    return tabs;
}();

const Descriptor &descriptor(Tab tab);
QString rawValue(Tab tab);
QString label(Tab tab);
QString symbol(Tab tab);
QString view(Tab tab);
std::optional<Tab> fromRawValue(const QString &raw);
} // namespace TavloTab
