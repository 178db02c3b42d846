/*
 * Lists the monitors on the kernel's DRM connectors by reading sysfs attributes under a given
 * root. connected() keeps only "cardN-name" folders whose status is connected and whose enabled
 * file, if present, says enabled. For each one it reads the EDID, the mode list and the I2C bus,
 * then sorts the list by card and by natural name order. The helpers split folder names, parse
 * mode files and compare names; displayName prefers the EDID's monitor name.
 */
#include "drmconnectors.h"

#include "edid.h"
#include "i2cbus.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace {

// sysfs gives at most a page per attribute; an EDID is at most 256 blocks.
constexpr qint64 attributeCap = 4096;
constexpr qint64 edidCap = 256 * Edid::blockSize;

QByteArray attribute(const QString &dir, const QString &name)
{
    // A missing or unreadable file becomes empty, which compares unequal to any expected value
    // such as "connected".
    return RegularFile::read(dir + u'/' + name, attributeCap).value_or(QByteArray()).trimmed();
}

bool asciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "DP-2" before "DP-10": runs of digits compare as numbers, letters
// regardless of case ("eDP-1" before "HDMI-A-1").
bool naturalLess(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Where either side is not a digit, characters compare one by one, ignoring case.
        if (!asciiDigit(a[i]) || !asciiDigit(b[j])) {
            if (a[i].toLower() != b[j].toLower())
                return a[i].toLower() < b[j].toLower();
            ++i, ++j;
            continue;
        }
        qsizetype ei = i, ej = j;
        while (ei < a.size() && asciiDigit(a[ei]))
            ++ei;
        while (ej < b.size() && asciiDigit(b[ej]))
            ++ej;
        // Leading zeros are skipped but the last digit is kept, so "007" compares as "7" and "0"
        // stays "0".
        while (i + 1 < ei && a[i] == u'0')
            ++i;
        while (j + 1 < ej && b[j] == u'0')
            ++j;
        const QStringView x = a.sliced(i, ei - i), y = b.sliced(j, ej - j);
        // Without leading zeros, the longer run of digits is the larger number: "10" has two
        // digits and "2" has one, so DP-2 sorts before DP-10.
        if (x.size() != y.size())
            return x.size() < y.size();
        if (x != y)
            return x < y;
        i = ei, j = ej;
    }
    // One name ran out first: the shorter one, which is a prefix of the other, sorts first.
    if (i < a.size() || j < b.size())
        return i >= a.size();
    // Equal up to case or leading zeros: a plain comparison still gives a fixed order ("DP-01"
    // before "DP-1").
    return a < b;
}

} // namespace

QString DrmConnector::displayName() const
{
    const QString fromEdid = Edid::displayName(edid);
    return fromEdid.isEmpty() ? name : fromEdid;
}

namespace DrmConnectors {

bool isBuiltinName(const QString &name)
{
    const QString type = name.section(u'-', 0, 0);
    return type == QLatin1String("eDP") || type == QLatin1String("LVDS") || type == QLatin1String("DSI");
}

QList<QSize> parseModes(const QByteArray &text)
{
    // Each side is 1 to 5 digits with no leading zero, with an optional lowercase suffix;
    // "1920x1080" and "1920x1080i" yield one size, kept in first-seen order.
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})[a-z]*$"));
    QList<QSize> modes;
    for (const QByteArray &line : text.split('\n')) {
        const auto match = pattern.match(QString::fromLatin1(line.trimmed()));
        if (!match.hasMatch())
            continue;
        const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
        if (!modes.contains(size))
            modes.append(size);
    }
    return modes;
}

std::optional<std::pair<int, QString>> splitEntry(const QString &entry)
{
    // The card number is 0 or at most four digits without a leading zero, so toInt cannot
    // overflow.
    static const QRegularExpression pattern(QStringLiteral("^card(0|[1-9][0-9]{0,3})-(.+)$"));
    const auto match = pattern.match(entry);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair(match.captured(1).toInt(), match.captured(2));
}

QList<DrmConnector> connected(const QString &root)
{
    const QDir drm(root + QStringLiteral("/sys/class/drm"));
    QList<DrmConnector> list;
    for (const QString &entry : drm.entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto split = splitEntry(entry);
        if (!split)
            continue;
        const QString dir = drm.filePath(entry);
        if (attribute(dir, QStringLiteral("status")) != "connected")
            continue;
        // Older kernels have no such file; where there is one, a connector
        // the compositor or X server switched off shows nothing.
        const auto enabled = RegularFile::read(dir + QStringLiteral("/enabled"), attributeCap);
        // Where there is no enabled file (nullopt), the connector is kept.
        if (enabled && enabled->trimmed() != "enabled")
            continue;
        DrmConnector c;
        c.dir = dir;
        c.card = split->first;
        c.name = split->second;
        c.edid = RegularFile::read(dir + QStringLiteral("/edid"), edidCap).value_or(QByteArray());
        c.builtin = isBuiltinName(c.name);
        c.bus = I2CBus::busOfConnector(dir);
        c.modes = parseModes(attribute(dir, QStringLiteral("modes")));
        list.append(c);
    }
    std::sort(list.begin(), list.end(), [](const DrmConnector &a, const DrmConnector &b) {
        return a.card != b.card ? a.card < b.card : naturalLess(a.name, b.name);
    });
    return list;
}

} // namespace DrmConnectors
