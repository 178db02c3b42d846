#pragma once

// Shared pieces of the fuzz targets: a Qt application made once, fixture
// trees built from the input, and a clear abort when a target's own check
// of the result fails (libFuzzer then keeps the input as a crash).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace Fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A wrong result is a fault as much as a crash.
[[noreturn]] inline void fail(const char *what)
{
    fprintf(stderr, "==fuzz== check failed: %s\n", what);
    fflush(stderr);
    abort();
}

inline void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

// Offscreen, and with no bus of this session: a fuzzed input must never
// reach a real service.
inline void prepareEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavlo-fuzz", 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavlo-fuzz", 1);
    qputenv("QT_LOGGING_RULES", "*=false");
}

inline void makeCoreApp(int *argc, char ***argv)
{
    prepareEnvironment();
    new QCoreApplication(*argc, *argv);
}

inline void makeGuiApp(int *argc, char ***argv)
{
    prepareEnvironment();
    new QGuiApplication(*argc, *argv);
}

// Reads the input from the front: bytes, little-endian numbers, and texts
// preceded by a length byte. Past the end everything reads as zero.
class Reader
{
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    uint8_t u8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t u16()
    {
        const uint16_t low = u8();
        return uint16_t(low | u8() << 8);
    }
    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | uint32_t(u16()) << 16;
    }
    int32_t i32() { return int32_t(u32()); }
    QByteArray text() { return raw(u8()); }
    // Up to n bytes, fewer when the input ends.
    QByteArray raw(size_t n)
    {
        n = std::min(n, m_size - std::min(m_at, m_size));
        QByteArray t(reinterpret_cast<const char *>(m_data + m_at), qsizetype(n));
        m_at += n;
        return t;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The input split at every NUL byte.
inline QList<QByteArray> fields(const QByteArray &input)
{
    return input.split('\0');
}

// A file tree in a fresh temporary folder, described by the input as
// NUL-separated pairs: a relative path, then its content. A path ending in
// '/' is a folder; a content starting with "->" makes a symbolic link to
// the rest, a path below the link's own folder (no "..", so that no chain
// of links leads out of the tree). Paths that would leave the tree are
// skipped.
class FixtureTree
{
public:
    explicit FixtureTree(const QByteArray &input)
    {
        const QList<QByteArray> parts = fields(input);
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            add(QString::fromUtf8(parts[i]), parts[i + 1]);
    }
    ~FixtureTree() { QDir(m_dir.path()).removeRecursively(); }

    QString root() const { return m_dir.path(); }

private:
    bool inside(const QString &path) const
    {
        const QString clean = QDir::cleanPath(path);
        return clean.startsWith(root() + u'/') && !clean.contains(QLatin1String("/../"));
    }

    void add(const QString &relative, const QByteArray &content)
    {
        if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(QLatin1String("..")))
            return;
        const QString path = root() + u'/' + relative;
        if (!inside(path))
            return;
        if (relative.endsWith(u'/')) {
            QDir().mkpath(path);
            return;
        }
        const QString folder = QFileInfo(path).path();
        QDir().mkpath(folder);
        if (content.startsWith("->")) {
            const QString target = QString::fromUtf8(content.mid(2));
            if (target.isEmpty() || target.startsWith(u'/') || target.contains(QLatin1String("..")))
                return;
            QFile::link(target, path);
            return;
        }
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    QTemporaryDir m_dir;
};

} // namespace Fuzz
