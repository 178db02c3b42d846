#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// The built-in panel's backlight under <root>/sys/class/backlight. Reads
// come from sysfs; writes go through logind, or straight to the file where
// it is writable.
class Backlight
{
public:
    explicit Backlight(QString root = QStringLiteral("/"));

    // The device for the panel on a DRM connector, given by its folder
    // (<root>/sys/class/drm/card0-eDP-1): among the devices tied to the
    // connector or its GPU, else among those tied to no GPU at all, the
    // kind the kernel prefers (firmware, platform, raw). Only devices with a
    // maximum above 0 count.
    std::optional<QString> deviceFor(const QString &connectorDir) const;

    // Level 0.0 to 1.0, nothing when the files are missing or hold junk.
    std::optional<float> level(const QString &device) const;
    // Sets the level; false only when it certainly failed.
    bool setLevel(const QString &device, float level);

    // A value file's number: 0 to INT_MAX, nothing for junk.
    static std::optional<long> parseValue(const QByteArray &text);

private:
    std::optional<long> readNumber(const QString &device, const QString &file) const;
    std::optional<long> maximum(const QString &device) const;
    QString dir(const QString &device) const;

    struct Written
    {
        long raw;
        long max;
        float level;
    };

    QString m_root;
    QHash<QString, Written> m_written; // by device
};
