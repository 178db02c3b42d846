#pragma once

#include <QStringList>

// Which device a script means: its number in the list (from 1) or a part of
// its name, case-insensitive. A name matched in full wins over names that
// merely contain the text, so "Dell" picks "DELL" beside "DELL U2723QE".
namespace DevicePick {
enum class Outcome { Found, None, Several };
struct Pick
{
    Outcome outcome = Outcome::None;
    qsizetype index = -1;
};
Pick pick(const QStringList &names, const QString &selector);
// The refusal a caller shows for a pick that found no single device.
QString failureText(const Pick &pick, const QString &kind, const QString &selector);
} // namespace DevicePick
