#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QJsonDocument;

// Text for a terminal from names that come from devices and files.
namespace CliText {
// The name as it is, but with control, format and line-separator characters
// spelled out (\t, \x1b, \u202e), so that none can move the cursor, end a
// line or turn the text around.
QString plain(const QString &text);
// Bytes that should be UTF-8, such as a file name from the command line:
// the valid parts as plain() shows them, each byte that is not UTF-8 as \xNN.
QString plainBytes(const QByteArray &bytes);
// The document as indented JSON, with every character that plain() spells
// out written as \uXXXX (a surrogate pair beyond U+FFFF): still valid JSON,
// and nothing in it acts on a terminal.
QString json(const QJsonDocument &document);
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
