/*
 * Reads and writes the settings JSON. parse requires an object with a whole-number version, then
 * hands each section to a Reader that copies values of the right kind into a Settings and notes
 * the dotted path of each wrong-kind value in the optional skipped list, leaving that field at its
 * default. serialize starts from the document kept by parse, overwrites only the keys Settings
 * owns and stamps the current version, so unknown keys pass through. Sets are written sorted, so
 * equal settings give equal bytes.
 */
#include "settingsfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace SettingsFile {

namespace {

const QString versionKey = QStringLiteral("version");
const QString keepAwakeKey = QStringLiteral("keepAwake");
const QString displayKey = QStringLiteral("whenDisplayConnected");
const QString powerKey = QStringLiteral("onPowerAdapter");
const QString appsKey = QStringLiteral("whileAppsRun");
const QString watchedKey = QStringLiteral("watchedApps");
const QString displaysKey = QStringLiteral("displays");
const QString calibrationsKey = QStringLiteral("calibrations");
const QString lowKey = QStringLiteral("low");
const QString highKey = QStringLiteral("high");
const QString soundKey = QStringLiteral("sound");
const QString speakersKey = QStringLiteral("syncSpeakers");

// A whole number within [min, max], or nothing.
std::optional<int> wholeNumber(const QJsonValue &value, int min, int max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The checks run on the double before the cast, so the cast cannot overflow: 3.0 gives 3,
    // while 2.5, NaN, infinity or 101 against a max of 100 give nothing.
    if (!std::isfinite(d) || d != std::floor(d) || d < min || d > max)
        return std::nullopt;
    return int(d);
}

// Holds a reference to the root, so it must not outlive the object passed in; parse keeps both on
// its own stack.
class Reader
{
public:
    Reader(const QJsonObject &root, QStringList *skipped) : m_root(root), m_skipped(skipped) {}

    // The object under key; empty when it is missing or is something else.
    QJsonObject section(const QString &key)
    {
        const QJsonValue value = m_root.value(key);
        if (value.isUndefined())
            return {};
        // A non-object is noted, and toObject then yields an empty object, so every later lookup
        // in it finds nothing and the defaults stay.
        if (!value.isObject())
            skip(key);
        return value.toObject();
    }

    void flag(const QJsonObject &section, const QString &path, const QString &key, bool &into)
    {
        const QJsonValue value = section.value(key);
        // A missing key is not a fault: the field keeps what it held and nothing is noted.
        if (value.isUndefined())
            return;
        if (value.isBool())
            into = value.toBool();
        else
            skip(path + u'.' + key);
    }

    void strings(const QJsonObject &section, const QString &path, const QString &key, QSet<QString> &into)
    {
        const QJsonValue value = section.value(key);
        if (value.isUndefined())
            return;
        if (!value.isArray()) {
            skip(path + u'.' + key);
            return;
        }
        // Good items are still taken when others fail; each bad item notes the same path ending in
        // "[]", which skip records only once.
        for (const QJsonValue &item : value.toArray()) {
            if (item.isString() && !item.toString().isEmpty())
                into.insert(item.toString());
            else
                skip(path + u'.' + key + QStringLiteral("[]"));
        }
    }

    void calibrations(const QJsonObject &section, QHash<QString, Calibration> &into)
    {
        const QString path = displaysKey + u'.' + calibrationsKey;
        const QJsonValue value = section.value(calibrationsKey);
        if (value.isUndefined())
            return;
        if (!value.isObject()) {
            skip(path);
            return;
        }
        const QJsonObject all = value.toObject();
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            // A non-object entry becomes an empty object, so its bounds are missing and the entry
            // is skipped below.
            const QJsonObject entry = it.value().toObject();
            const auto low = wholeNumber(entry.value(lowKey), 0, 99);
            const auto high = wholeNumber(entry.value(highKey), 1, 100);
            // Low must be below high: low 10 with high 10 is skipped, low 0 with high 100 is
            // taken.
            if (it.key().isEmpty() || !low || !high || *low >= *high) {
                skip(path + u'.' + it.key());
                continue;
            }
            into.insert(it.key(), {*low, *high});
        }
    }

private:
    void skip(const QString &what)
    {
        // The list is optional, and a path already noted is not added again.
        if (m_skipped && !m_skipped->contains(what))
            m_skipped->append(what);
    }

    const QJsonObject &m_root;
    QStringList *m_skipped;
};

QJsonArray sortedArray(const QSet<QString> &set)
{
    // Sorting gives a fixed order, since a set's iteration order is not fixed and the same
    // settings would otherwise write different bytes.
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return QJsonArray::fromStringList(list);
}

} // namespace

std::optional<Parsed> parse(const QByteArray &bytes, QString *problem, QStringList *skipped)
{
    const auto fail = [problem](const QString &why) -> std::optional<Parsed> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    // Any whole version up to 2^30 is accepted, later ones included; the caller decides what a
    // newer version means.
    const auto fileVersion = wholeNumber(root.value(versionKey), 0, 1 << 30);
    if (!fileVersion)
        return fail(QStringLiteral("no format version"));

    Parsed parsed;
    // The whole root is kept so serialize can write back keys this code does not read.
    parsed.document = root;
    parsed.version = *fileVersion;
    Reader reader(root, skipped);
    const QJsonObject awake = reader.section(keepAwakeKey);
    reader.flag(awake, keepAwakeKey, displayKey, parsed.settings.awakeWithDisplay);
    reader.flag(awake, keepAwakeKey, powerKey, parsed.settings.awakeOnPower);
    reader.flag(awake, keepAwakeKey, appsKey, parsed.settings.awakeWithApps);
    reader.strings(awake, keepAwakeKey, watchedKey, parsed.settings.watchedApps);
    reader.calibrations(reader.section(displaysKey), parsed.settings.calibrations);
    reader.strings(reader.section(soundKey), soundKey, speakersKey, parsed.settings.syncSpeakers);
    return parsed;
}

QByteArray serialize(const Settings &settings, const QJsonObject &keep)
{
    // Unknown top-level keys survive, while the version is always replaced with the current one.
    QJsonObject root = keep;
    root.insert(versionKey, version);

    // Each section is merged into its old object, so unknown keys inside it survive too.
    QJsonObject awake = root.value(keepAwakeKey).toObject();
    awake.insert(displayKey, settings.awakeWithDisplay);
    awake.insert(powerKey, settings.awakeOnPower);
    awake.insert(appsKey, settings.awakeWithApps);
    awake.insert(watchedKey, sortedArray(settings.watchedApps));
    root.insert(keepAwakeKey, awake);

    QJsonObject displays = root.value(displaysKey).toObject();
    // Built fresh rather than merged, so a calibration dropped from the settings disappears from
    // the file; those for which isDefault holds are left out.
    QJsonObject calibrations;
    for (auto it = settings.calibrations.constBegin(); it != settings.calibrations.constEnd(); ++it) {
        if (!it->isDefault())
            calibrations.insert(it.key(), QJsonObject{{lowKey, it->low}, {highKey, it->high}});
    }
    displays.insert(calibrationsKey, calibrations);
    root.insert(displaysKey, displays);

    QJsonObject sound = root.value(soundKey).toObject();
    sound.insert(speakersKey, sortedArray(settings.syncSpeakers));
    root.insert(soundKey, sound);

    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace SettingsFile
