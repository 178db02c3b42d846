#include "clitext.h"

#include <QJsonDocument>
#include <cmath>

namespace CliText {

namespace {

// Characters a terminal may act on, or that show as nothing.
bool hidden(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format
           || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
           || category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned;
}

// The length of the UTF-8 sequence a lead byte starts, 0 for no lead byte.
int sequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

} // namespace

QString plain(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool shown = !hidden(c);
        if (c == '\\') {
            out += QStringLiteral("\\\\");
        } else if (c == '\t') {
            out += QStringLiteral("\\t");
        } else if (c == '\n') {
            out += QStringLiteral("\\n");
        } else if (c == '\r') {
            out += QStringLiteral("\\r");
        } else if (!shown && c < 0x100) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else if (!shown) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString plainBytes(const QByteArray &bytes)
{
    QString out;
    qsizetype start = 0; // of the valid run not yet shown
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int length = sequenceLength(uchar(bytes[i]));
        if (length > 0 && i + length <= bytes.size() && QByteArrayView(bytes).sliced(i, length).isValidUtf8()) {
            i += length;
            continue;
        }
        out += plain(QString::fromUtf8(bytes.sliced(start, i - start)));
        out += QStringLiteral("\\x%1").arg(uint(uchar(bytes[i])), 2, 16, QLatin1Char('0'));
        start = ++i;
    }
    return out + plain(QString::fromUtf8(bytes.sliced(start)));
}

QString json(const QJsonDocument &document)
{
    // Qt escapes only C0 controls; anything else the writer leaves raw can
    // only stand inside a string, as its own output is ASCII. A raw newline
    // is the writer's own: one inside a string is already \n.
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == '\n' || !hidden(c)) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        const QString units = QString::fromUcs4(&c, 1);
        for (const QChar unit : units)
            out += QStringLiteral("\\u%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString excerpt(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return plain(text);
    qsizetype cut = maxLength;
    // Not between the halves of a character beyond the basic plane.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return plain(text.left(cut)) + QStringLiteral("… (%1 characters)").arg(text.size());
}

QString table(const QStringList &header, const QList<QStringList> &rows)
{
    QList<QList<QString>> cells;
    cells.append(header);
    for (const QStringList &row : rows) {
        QStringList clean;
        for (const QString &cell : row)
            clean.append(plain(cell));
        cells.append(clean);
    }
    QList<qsizetype> widths(header.size(), 0);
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
            if (i + 1 < widths.size())
                line += QString(widths[i] - row[i].toUcs4().size(), QLatin1Char(' '));
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString percent(double level)
{
    return QString::number(qRound(std::clamp(level, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

} // namespace CliText
