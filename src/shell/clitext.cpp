/*
 * Makes text from outside fit to print in a terminal. plain() spells out characters that could
 * steer the terminal, excerpt() cuts long text before doing so, table() lines up plain cells in
 * padded columns, and percent() formats a fraction.
 */
#include "clitext.h"

#include <cmath>

namespace CliText {

QString plain(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Goes code point by code point, so a character beyond the basic plane is classified and
    // copied as one.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format
                            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
                            || category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned;
        // A backslash already in the text is doubled, so it cannot be read as the start of an
        // escape written here: a literal backslash followed by t comes out as three characters,
        // the first two of them backslashes.
        if (c == '\\') {
            out += QStringLiteral("\\\\");
        } else if (c == '\t') {
            out += QStringLiteral("\\t");
        } else if (c == '\n') {
            out += QStringLiteral("\\n");
        } else if (c == '\r') {
            out += QStringLiteral("\\r");
        } else if (hidden && c < 0x100) {
            // Two hex digits below 0x100, so ESC prints as \x1b.
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else if (hidden) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString excerpt(const QString &text, qsizetype maxLength)
{
    // Lengths here, maxLength and the count reported are all UTF-16 units of the original text,
    // before escaping.
    if (text.size() <= maxLength)
        return plain(text);
    // For example, with maxLength 120 and a high surrogate at index 119, the cut moves to 119 so
    // the pair is left out whole.
    qsizetype cut = maxLength;
    // Not between the halves of a character beyond the basic plane.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return plain(text.left(cut)) + QStringLiteral("… (%1 characters)").arg(text.size());
}

QString table(const QStringList &header, const QList<QStringList> &rows)
{
    QList<QList<QString>> cells;
    // Header cells go in as they are; only row cells are made plain.
    cells.append(header);
    for (const QStringList &row : rows) {
        QStringList clean;
        for (const QString &cell : row)
            clean.append(plain(cell));
        cells.append(clean);
    }
    // There is one width per header column: cells past the header's count are dropped, and a
    // shorter row just ends early.
    QList<qsizetype> widths(header.size(), 0);
    // Widths are counted in code points of the cells as they will print, escapes included.
    for (const auto &row : std::as_const(cells))
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], qsizetype(row[i].toUcs4().size()));
    QString out;
    for (const auto &row : std::as_const(cells)) {
        QString line;
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i) {
            if (i > 0)
                line += QStringLiteral("  ");
            line += row[i];
            // The last column gets no padding.
            if (i + 1 < widths.size())
                line += QString(widths[i] - row[i].toUcs4().size(), QLatin1Char(' '));
        }
        // Trims padding left before empty trailing cells: with widths 3 and 5, the row ["a", ""]
        // first builds "a" plus four spaces and ends up as "a".
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString percent(double level)
{
    // Clamped to 0–1 before rounding: 0.625 gives 62.5, which qRound takes to "63%", and 1.4 gives
    // "100%".
    return QString::number(qRound(std::clamp(level, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

} // namespace CliText
