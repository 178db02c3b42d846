/*
 * Writes and reads the gamma journal. The format is a text magic line, then little-endian binary:
 * the entry count, and for each entry its CRTC, its ramp size and six lists of 16-bit values
 * (original red, green, blue, then applied). decode accepts only exactly such a file, checking the
 * remaining length before each entry is read. pathFor picks a per-display file in a private
 * runtime folder, load reads it without following links, and save replaces it through QSaveFile.
 */
#include "gammajournal.h"

#include "platform/regularfile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GammaJournal {

namespace {

const QByteArray magic("tavlo gamma 1\n");

void put(QDataStream &out, const QVector<uint16_t> &values)
{
    for (uint16_t v : values)
        out << v;
}

QVector<uint16_t> take(QDataStream &in, int count)
{
    QVector<uint16_t> values(count);
    for (uint16_t &v : values)
        in >> v;
    return values;
}

} // namespace

QByteArray encode(const QList<Entry> &entries)
{
    QByteArray bytes = magic;
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(entries.size());
    for (const Entry &e : entries) {
        // Only the original ramp's size is written, and decode reads both ramps with it, so the
        // two must have the same size.
        out << quint32(e.crtc) << quint32(e.original.size());
        for (const GammaRamp *r : {&e.original, &e.applied}) {
            put(out, r->red);
            put(out, r->green);
            put(out, r->blue);
        }
    }
    return bytes;
}

std::optional<QList<Entry>> decode(const QByteArray &bytes)
{
    if (!bytes.startsWith(magic) || bytes.size() > maxFileSize)
        return std::nullopt;
    QDataStream in(bytes.mid(magic.size()));
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > quint32(maxEntries))
        return std::nullopt;
    QList<Entry> entries;
    // The bytes left after the magic and the 4-byte count. Tracking them by hand lets each entry's
    // size be checked before its lists are allocated.
    qint64 left = bytes.size() - magic.size() - 4;
    for (quint32 i = 0; i < count; ++i) {
        quint32 crtc = 0, size = 0;
        in >> crtc >> size;
        left -= 8;
        // A ramp has 2 to 65535 entries (a 16-bit count in the protocol);
        // the file must hold all six lists before any is read.
        if (in.status() != QDataStream::Ok || size < 2 || size > 0xFFFF || left < qint64(size) * 12)
            return std::nullopt;
        left -= qint64(size) * 12;
        Entry e;
        e.crtc = crtc;
        for (GammaRamp *r : {&e.original, &e.applied}) {
            r->red = take(in, int(size));
            r->green = take(in, int(size));
            r->blue = take(in, int(size));
        }
        entries.append(e);
    }
    // Trailing bytes make the whole journal invalid.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return entries;
}

QString pathFor(const QString &runtimeDir, const QString &display)
{
    if (!runtimeDir.startsWith(u'/') || display.isEmpty())
        return {};
    struct stat st;
    if (::lstat(QFile::encodeName(runtimeDir).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
        || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return {};
    QString name = display;
    for (QChar &c : name) {
        // Anything but an ASCII letter or digit becomes '_', so display ":0" gives
        // "tavlo-gamma-_0".
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            c = u'_';
    }
    return runtimeDir + QStringLiteral("/tavlo-gamma-") + name;
}

std::optional<QList<Entry>> load(const QString &path)
{
    // Not through a link, never waiting on a FIFO, only this user's own file.
    const std::optional<QByteArray> bytes = RegularFile::read(path, maxFileSize, {.followLinks = false, .ownOnly = true});
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

bool save(const QString &path, const QList<Entry> &entries)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before anything is written, so the new file never holds data with wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(encode(entries));
    return file.commit();
}

} // namespace GammaJournal
