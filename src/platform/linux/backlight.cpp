#include "backlight.h"

#include "platform/logging.h"
#include "platform/regularfile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <climits>
#include <cmath>

Backlight::Backlight(QString root) : m_root(std::move(root)) {}

QString Backlight::dir(const QString &device) const
{
    return m_root + QStringLiteral("/sys/class/backlight/") + device;
}

std::optional<long> Backlight::readNumber(const QString &device, const QString &file) const
{
    const auto text = RegularFile::read(dir(device) + u'/' + file, 32);
    return text ? parseValue(*text) : std::nullopt;
}

std::optional<long> Backlight::parseValue(const QByteArray &text)
{
    // The kernel keeps these as an int: anything beyond is junk.
    bool ok = false;
    const long value = text.trimmed().toLong(&ok); // ASCII spaces only, as the kernel writes
    if (!ok || value < 0 || value > INT_MAX)
        return std::nullopt;
    return value;
}

std::optional<long> Backlight::maximum(const QString &device) const
{
    const auto max = readNumber(device, QStringLiteral("max_brightness"));
    if (!max || *max <= 0)
        return std::nullopt;
    return max;
}

namespace {

QString canonical(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// A GPU's own device and its firmware node (where ACPI's video device hangs).
QStringList gpuDevices(const QString &cardDir)
{
    const QString device = canonical(cardDir + QStringLiteral("/device"));
    if (device.isEmpty())
        return {};
    return {device, canonical(device + QStringLiteral("/firmware_node"))};
}

} // namespace

std::optional<QString> Backlight::deviceFor(const QString &connectorDir) const
{
    const QString connector = canonical(connectorDir);
    // The connector's folder lives in its card's folder.
    const QStringList gpu = connector.isEmpty() ? QStringList() : gpuDevices(connector + QStringLiteral("/.."));
    // A device tied to another connector or GPU belongs to another panel.
    QSet<QString> elsewhere;
    const QDir drm(m_root + QStringLiteral("/sys/class/drm"));
    for (const QString &entry : drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.contains(u'-'))
            elsewhere.insert(canonical(drm.filePath(entry)));
        else
            for (const QString &device : gpuDevices(drm.filePath(entry)))
                elsewhere.insert(device);
    }
    elsewhere.remove(QString());

    const QStringList devices =
        QDir(m_root + QStringLiteral("/sys/class/backlight")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::optional<QString> best;
    int bestRank = -1;
    for (const QString &device : devices) {
        // A device name comes from the kernel; never let it walk elsewhere.
        if (device.contains(u'/'))
            continue;
        if (!maximum(device))
            continue;
        const QString parent = canonical(dir(device) + QStringLiteral("/device"));
        const bool tied = !parent.isEmpty() && (parent == connector || gpu.contains(parent));
        if (!tied && elsewhere.contains(parent))
            continue;
        const QByteArray type =
            RegularFile::read(dir(device) + QStringLiteral("/type"), 64).value_or(QByteArray()).trimmed();
        const int kind = type == "firmware" ? 3 : type == "platform" ? 2 : type == "raw" ? 1 : 0;
        const int rank = (tied ? 10 : 0) + kind;
        if (rank > bestRank) {
            best = device;
            bestRank = rank;
        }
    }
    return best;
}

std::optional<float> Backlight::level(const QString &device) const
{
    const auto max = maximum(device);
    if (!max)
        return std::nullopt;
    auto current = readNumber(device, QStringLiteral("actual_brightness"));
    if (!current)
        current = readNumber(device, QStringLiteral("brightness"));
    if (!current)
        return std::nullopt;
    // A backlight with few steps holds a level near the one written; while
    // it still holds that step, the level written is the answer.
    const auto written = m_written.constFind(device);
    if (written != m_written.constEnd() && written->raw == *current && written->max == *max)
        return written->level;
    return std::clamp(float(double(*current) / double(*max)), 0.0f, 1.0f);
}

bool Backlight::setLevel(const QString &device, float level)
{
    const auto max = maximum(device);
    if (!max)
        return false;
    level = std::clamp(level, 0.0f, 1.0f);
    const auto raw = uint32_t(std::lround(double(level) * double(*max)));
    const QString path = dir(device) + QStringLiteral("/brightness");
    m_written.insert(device, {long(raw), *max, level});

    // logind lets the session's user set the backlight without root. Its
    // answer comes later; on a refusal, write the file where that is allowed.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
        call << QStringLiteral("backlight") << device << raw;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path, raw] {
            if (watcher->isError()) {
                qCInfo(lcDisplays).noquote() << "logind did not set the backlight:" << watcher->error().message();
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(raw)) <= 0)
                    qCInfo(lcDisplays).noquote() << "nor could" << path << "be written:" << f.errorString();
            }
            watcher->deleteLater();
        });
        return true;
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(raw)) > 0)
        return true;
    qCInfo(lcDisplays).noquote() << path << "could not be written:" << f.errorString();
    return false;
}
