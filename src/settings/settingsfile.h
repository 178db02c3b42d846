#pragma once

#include "settings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The settings file: one JSON object with a format version. Keys this
// version does not know are left alone: read past, and written back as they
// were.
namespace SettingsFile {

inline constexpr int version = 1;

struct Parsed
{
    Settings settings;
    // Everything the file held, unknown keys included.
    QJsonObject document;
    // The version the file was written in.
    int version = SettingsFile::version;
};

// Nothing when the bytes are no settings file at all (not JSON, not an
// object, no version); `problem` then says why. A value of the wrong kind
// is skipped and noted in `skipped`, the rest is taken.
std::optional<Parsed> parse(const QByteArray &bytes, QString *problem = nullptr, QStringList *skipped = nullptr);

// The file for these settings; `keep` holds the keys of the file read at
// start, which stay as they were unless these settings replace them.
QByteArray serialize(const Settings &settings, const QJsonObject &keep = {});

} // namespace SettingsFile
