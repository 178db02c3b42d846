#pragma once

// A dense 1920 x 1080 screenshot of known text: a window's title bar and 30
// lines of prose, numbers and punctuation, as an editor or a mail shows
// them. The same text every time (a fixed seed, no randomness of the
// platform), so that recognitions can be held against it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <vector>

namespace ScreenshotFixture {

inline constexpr int lineCount = 30;

// The title, then the 30 lines, top to bottom.
inline QStringList knownLines()
{
    static const char *const words[] = {
        "shipment", "order", "warehouse", "Tuesday", "invoice", "customer", "delivery", "account",
        "balance", "report", "quarter", "meeting", "agenda", "minutes", "budget", "review",
        "contract", "supplier", "payment", "schedule", "project", "release", "version", "server",
        "network", "backup", "folder", "printer", "monitor", "keyboard", "battery", "window",
        "the", "of", "and", "to", "in", "for", "with", "on", "by", "from", "at", "before", "after"};
    constexpr int wordCount = int(sizeof words / sizeof *words);
    quint32 state = 20261214u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u; // a plain LCG: the same on every platform
        return state >> 8;
    };
    QStringList lines{QStringLiteral("Quarterly report - Notes")};
    for (int i = 0; i < lineCount; ++i) {
        QString line = QStringLiteral("%1. ").arg(i + 1);
        while (line.size() < 168) {
            QString word = QString::fromLatin1(words[next() % wordCount]);
            switch (next() % 9) {
            case 0:
                word = QString::number(1000 + next() % 90000);
                break;
            case 1:
                word += u',';
                break;
            case 2:
                word[0] = word[0].toUpper();
                break;
            default:
                break;
            }
            line += word + u' ';
        }
        line = line.trimmed();
        if (line.back().isLetterOrNumber())
            line += u'.';
        lines.append(line);
    }
    return lines;
}

inline QImage screenshot()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 40, QColor(52, 56, 64));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    const QStringList lines = knownLines();
    painter.setPen(Qt::white);
    painter.drawText(24, 27, lines.first());
    painter.setPen(QColor(30, 30, 30));
    for (int i = 1; i < lines.size(); ++i)
        painter.drawText(40, 48 + 34 * i, lines[i]);
    return image;
}

// Levenshtein distance over the characters of the two texts, each with its
// runs of white space made one space, against the known text's length.
inline double characterErrorRate(const QString &read, const QString &known)
{
    const QString a = read.simplified();
    const QString b = known.simplified();
    if (b.isEmpty())
        return a.isEmpty() ? 0.0 : 1.0;
    std::vector<int> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return double(row[size_t(b.size())]) / double(b.size());
}

} // namespace ScreenshotFixture
