#pragma once

#include <QStringList>

// The panel's tabs by the names a script gives them (`tavlo show desk`), in
// the order of the tab bar. The panel's tab table takes its ids from here.
namespace TabNames {

inline constexpr char16_t sound[] = u"sound";
inline constexpr char16_t screens[] = u"screens";
inline constexpr char16_t desk[] = u"desk";
inline constexpr char16_t pocket[] = u"pocket";
inline constexpr const char16_t *all[] = {sound, screens, desk, pocket};
// What the panel's Tab reads while the settings view shows; not a tab to go to.
inline constexpr char16_t settings[] = u"settings";

inline QStringList list()
{
    QStringList names;
    for (const char16_t *name : all)
        names.append(QString::fromUtf16(name));
    return names;
}

} // namespace TabNames
