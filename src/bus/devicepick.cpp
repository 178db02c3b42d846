/*
 * Resolves a script's device selector against a list of names in up to three passes: a position,
 * then full names, then contained text, all case-insensitive. failureText words the refusal for a
 * pick that found no single device.
 */
#include "devicepick.h"

namespace DevicePick {

Pick pick(const QStringList &names, const QString &selector)
{
    const QString wanted = selector.trimmed();
    if (wanted.isEmpty())
        return {};
    bool number = false;
    // A selector that reads as a number is only ever a position: "0" or "5" among four names gives
    // None, and a device named only in digits can't be picked by its name.
    const qlonglong position = wanted.toLongLong(&number);
    if (number) {
        if (position >= 1 && position <= names.size())
            return {Outcome::Found, qsizetype(position - 1)};
        return {};
    }
    Pick found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(wanted, Qt::CaseInsensitive) == 0) {
            // Two full matches, such as "DELL" and "dell", give Several rather than the first of
            // them.
            if (found.outcome == Outcome::Found && names[found.index].compare(wanted, Qt::CaseInsensitive) == 0)
                return {Outcome::Several, -1};
            found = {Outcome::Found, i};
        }
    }
    if (found.outcome == Outcome::Found)
        return found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!names[i].contains(wanted, Qt::CaseInsensitive))
            continue;
        if (found.outcome == Outcome::Found)
            return {Outcome::Several, -1};
        found = {Outcome::Found, i};
    }
    return found;
}

QString failureText(const Pick &pick, const QString &kind, const QString &selector)
{
    if (pick.outcome == Outcome::Several)
        return QStringLiteral("more than one %1 matches \"%2\"; give more of the name or its number").arg(kind, selector);
    return QStringLiteral("no %1 matches \"%2\"").arg(kind, selector);
}

} // namespace DevicePick
