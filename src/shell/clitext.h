#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Text for a terminal from names that come from devices and files.
namespace CliText {
// The name as it is, but with control, format and line-separator characters
// spelled out (\t, \x1b, \u202e), so that none can move the cursor, end a
// line or turn the text around.
QString plain(const QString &text);
// The start of text, made plain, for a message: a name from outside may be
// megabytes long. Cut at maxLength characters, with an ellipsis and the
// full length after it.
QString excerpt(const QString &text, qsizetype maxLength = 120);
// Rows under a header, each column as wide as its widest cell, two spaces
// apart; cells are made plain first. The last column is not padded.
QString table(const QStringList &header, const QList<QStringList> &rows);
// 0.62 -> "62%".
QString percent(double level);
} // namespace CliText
