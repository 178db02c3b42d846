#include "edid.h"

namespace Edid {

namespace {

// A descriptor's text: up to 13 bytes, ended by a line feed and padded with
// spaces. Only printable ASCII is kept; a monitor may put anything there.
QString descriptorText(const uint8_t *bytes)
{
    QString text;
    for (int i = 5; i < 18 && bytes[i] != 0x0A; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F)
            text.append(QChar(bytes[i]));
    }
    return text.trimmed();
}

} // namespace

std::optional<Info> parse(const QByteArray &edid)
{
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    if (edid.size() < blockSize || !edid.startsWith(header))
        return std::nullopt;
    const auto *b = reinterpret_cast<const uint8_t *>(edid.constData());
    uint8_t sum = 0;
    for (int i = 0; i < blockSize; ++i)
        sum = uint8_t(sum + b[i]);
    if (sum != 0)
        return std::nullopt;

    Info info;
    // Three letters of five bits each, 1 for 'A'; a letter out of range
    // leaves the code empty.
    const uint16_t id = uint16_t(b[8] << 8 | b[9]);
    for (int shift : {10, 5, 0}) {
        const int letter = (id >> shift) & 0x1F;
        if (letter < 1 || letter > 26) {
            info.vendor.clear();
            break;
        }
        info.vendor.append(QChar(u'A' + letter - 1));
    }
    info.product = uint16_t(b[10] | b[11] << 8);
    info.serial = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 | uint32_t(b[15]) << 24;
    // Four 18-byte descriptors; a display descriptor starts with three zeros,
    // then its tag.
    for (int at = 54; at < 126; at += 18) {
        const uint8_t *d = b + at;
        if (d[0] != 0 || d[1] != 0 || d[2] != 0)
            continue;
        if (d[3] == 0xFC && info.name.isEmpty())
            info.name = descriptorText(d);
        else if (d[3] == 0xFF && info.serialText.isEmpty())
            info.serialText = descriptorText(d);
    }
    return info;
}

QString displayName(const QByteArray &edid)
{
    const auto info = parse(edid);
    if (!info)
        return {};
    if (!info->name.isEmpty())
        return info->name;
    const QString product =
        QStringLiteral("0x") + QString::number(info->product, 16).rightJustified(4, u'0').toUpper();
    return info->vendor.isEmpty() ? product : info->vendor + u' ' + product;
}

QString identity(const QByteArray &edid, const QString &port)
{
    const auto info = parse(edid);
    if (!info)
        return {};
    const QString model = (info->vendor.isEmpty() ? QStringLiteral("?") : info->vendor) + u'-'
                          + QString::number(info->product, 16).rightJustified(4, u'0').toUpper();
    if (!info->serialText.isEmpty())
        return model + u'-' + info->serialText;
    // 0 and 0x01010101 are what monitors without a number put there.
    if (info->serial != 0 && info->serial != 0x01010101u)
        return model + u'-' + QString::number(info->serial);
    return model + u'@' + port;
}

} // namespace Edid
