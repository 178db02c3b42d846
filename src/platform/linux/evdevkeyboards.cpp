/*
 * Finds the keyboards among the input devices under a root folder by reading the kernel's
 * capability bitmaps in sysfs. The eventN folders with a numeric suffix are taken in number order.
 * capabilityBit then tests each one's ev and key bitmaps. A device qualifies when it sends key
 * events, has no relative or absolute axes, and has every key code from 1 to 31.
 */
#include "evdevkeyboards.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>

namespace {

// Event types as bit positions in the ev bitmap: key, relative-axis and absolute-axis events.
constexpr int evKey = 0x01;
constexpr int evRel = 0x02;
constexpr int evAbs = 0x03;

QByteArray readSmall(const QString &path)
{
    // A file RegularFile::read gives nothing for becomes an empty array, and capabilityBit answers
    // false for any bit of it.
    return RegularFile::read(path, 4096).value_or(QByteArray()).trimmed();
}

int eventNumber(const QString &name)
{
    bool ok = false;
    // Skips the five letters of "event": "event12" gives 12, while "event" or "eventx" fails to
    // convert and gives -1.
    const int n = name.mid(5).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

bool capabilityBit(const QByteArray &bitmap, int bit)
{
    // The kernel prints each word as one unsigned long, highest word first.
    const QList<QByteArray> words = bitmap.simplified().split(' ');
    constexpr int wordBits = sizeof(unsigned long) * CHAR_BIT;
    // The word is counted from the end. With 64-bit words, bit 70 lies in the second-to-last word
    // and is its bit 6.
    const qsizetype index = words.size() - 1 - bit / wordBits;
    if (bit < 0 || index < 0 || words[index].isEmpty())
        return false;
    bool ok = false;
    const qulonglong word = words[index].toULongLong(&ok, 16);
    return ok && (word >> (bit % wordBits)) & 1;
}

QList<EvdevKeyboard> findEvdevKeyboards(const QString &root)
{
    const QDir classDir(QDir(root).filePath(QStringLiteral("sys/class/input")));
    QStringList events = classDir.entryList({QStringLiteral("event*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Folders without a number are dropped and the rest sorted numerically, so event10 follows
    // event9 rather than event1.
    events.erase(std::remove_if(events.begin(), events.end(), [](const QString &e) { return eventNumber(e) < 0; }),
                 events.end());
    std::sort(events.begin(), events.end(),
              [](const QString &a, const QString &b) { return eventNumber(a) < eventNumber(b); });

    QList<EvdevKeyboard> keyboards;
    for (const QString &event : std::as_const(events)) {
        const QString device = classDir.filePath(event + QStringLiteral("/device"));
        const QByteArray ev = readSmall(device + QStringLiteral("/capabilities/ev"));
        const QByteArray key = readSmall(device + QStringLiteral("/capabilities/key"));
        if (!capabilityBit(ev, evKey) || capabilityBit(ev, evRel) || capabilityBit(ev, evAbs))
            continue;
        // KEY_ESC (1) up to KEY_S (31).
        bool firstRow = true;
        // Stops at the first missing key code.
        for (int code = 1; code < 32 && firstRow; ++code)
            firstRow = capabilityBit(key, code);
        if (!firstRow)
            continue;
        keyboards.append({QDir(root).filePath(QStringLiteral("dev/input/") + event),
                          QString::fromUtf8(readSmall(device + QStringLiteral("/name")))});
    }
    return keyboards;
}
