/*
 * Maps locale names to Tesseract language codes through a fixed table and lists the codes that
 * have a data file in the data folder. The defaults are the user's locales from the environment,
 * turned into codes and kept when installed, then English. forEngine() prefers the user's chosen
 * codes and falls back to those defaults, joining the result with '+'. name() goes from a code
 * back through the same table to a language name for display.
 */
#include "textlanguages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace TextLanguages {

namespace {

// ISO 639-1 codes (and the few locale names that need more) against
// Tesseract's ISO 639-2/T-like codes.
struct Entry
{
    // A language ("de"), a language with a territory ("zh_TW") or a language with a modifier
    // ("sr@latin").
    const char *locale;
    const char *code;
};
// Several locales share a code (nb, nn and no all give nor). Lookups take the first match, so
// name() reads a shared code from its first entry.
constexpr Entry table[] = {
    {"af", "afr"},          {"ar", "ara"},     {"az", "aze"},     {"be", "bel"},     {"bg", "bul"},
    {"bn", "ben"},          {"bs", "bos"},     {"ca", "cat"},     {"cs", "ces"},     {"cy", "cym"},
    {"da", "dan"},          {"de", "deu"},     {"el", "ell"},     {"en", "eng"},     {"eo", "epo"},
    {"es", "spa"},          {"et", "est"},     {"eu", "eus"},     {"fa", "fas"},     {"fi", "fin"},
    {"fr", "fra"},          {"ga", "gle"},     {"gl", "glg"},     {"gu", "guj"},     {"he", "heb"},
    {"hi", "hin"},          {"hr", "hrv"},     {"hu", "hun"},     {"hy", "hye"},     {"id", "ind"},
    {"is", "isl"},          {"it", "ita"},     {"ja", "jpn"},     {"ka", "kat"},     {"kk", "kaz"},
    {"km", "khm"},          {"kn", "kan"},     {"ko", "kor"},     {"lt", "lit"},     {"lv", "lav"},
    {"mk", "mkd"},          {"ml", "mal"},     {"mr", "mar"},     {"ms", "msa"},     {"mt", "mlt"},
    {"nb", "nor"},          {"nn", "nor"},     {"no", "nor"},     {"ne", "nep"},     {"nl", "nld"},
    {"pa", "pan"},          {"pl", "pol"},     {"pt", "por"},     {"ro", "ron"},     {"ru", "rus"},
    {"sk", "slk"},          {"sl", "slv"},     {"sq", "sqi"},     {"sr", "srp"},     {"sr@latin", "srp_latn"},
    {"sv", "swe"},          {"sw", "swa"},     {"ta", "tam"},     {"te", "tel"},     {"th", "tha"},
    {"tr", "tur"},          {"uk", "ukr"},     {"ur", "urd"},     {"uz", "uzb"},     {"vi", "vie"},
    {"zh_CN", "chi_sim"},   {"zh_SG", "chi_sim"}, {"zh_TW", "chi_tra"}, {"zh_HK", "chi_tra"}, {"zh", "chi_sim"},
};

} // namespace

QString dataFolder()
{
    // A non-empty variable wins without the folder being checked.
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return prefix;
    const QString five = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
    // The Tesseract 4 folder is returned without being checked either.
    return QFileInfo(five).isDir() ? five : QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata");
}

QStringList installed(const QString &folder)
{
    QStringList codes;
    // Regular files only, sorted by name, so the list is alphabetical.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // sizeof counts the terminating NUL, hence the -1: "deu.traineddata" gives "deu". A file
        // named only ".traineddata" gives an empty code and is skipped.
        const QString code = file.chopped(int(sizeof(".traineddata") - 1));
        if (code != QLatin1String("osd") && code != QLatin1String("equ") && !code.isEmpty())
            codes.append(code);
    }
    return codes;
}

QString codeForLocale(const QString &locale)
{
    // "de_DE.UTF-8@euro" -> language "de", territory "DE", modifier "euro".
    static const QRegularExpression pattern(QStringLiteral("^([a-z]{2,3})(?:_([A-Z]{2}))?(?:\\.[^@]*)?(?:@(\\w+))?$"));
    // Only two or three lower-case letters followed by an optional upper-case territory match, so
    // "C", "POSIX" and "en-US" all give an empty code.
    const auto match = pattern.match(locale);
    if (!match.hasMatch())
        return {};
    const QString language = match.captured(1);
    // With no territory or no modifier, the key ends in a bare '_' or '@', which no table entry
    // has.
    const QString withTerritory = language + u'_' + match.captured(2);
    const QString withModifier = language + u'@' + match.captured(3);
    // The most specific key is tried first: "sr_RS@latin" finds "sr@latin" and gives srp_latn
    // before "sr" could give srp, and "zh_TW" gives chi_tra while a bare "zh" gives chi_sim.
    for (const QString &key : {withModifier, withTerritory, language})
        for (const Entry &entry : table)
            if (key == QLatin1String(entry.locale))
                return QLatin1String(entry.code);
    return {};
}

QStringList userLocales()
{
    QStringList locales;
    // LANGUAGE is a list of preferences, and counts only with a locale set.
    const QString lang = qEnvironmentVariable("LC_ALL", qEnvironmentVariable("LC_MESSAGES", qEnvironmentVariable("LANG")));
    // LANGUAGE is ignored when the locale is empty, C or POSIX.
    if (!lang.isEmpty() && lang != QLatin1String("C") && lang != QLatin1String("POSIX"))
        locales += qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    // The first non-empty one of the three is appended after LANGUAGE's entries. It may repeat one
    // of them; defaults() drops the duplicate code.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            locales.append(value);
            break;
        }
    }
    return locales;
}

QStringList defaults(const QStringList &locales, const QStringList &installed)
{
    QStringList codes;
    for (const QString &locale : locales) {
        const QString code = codeForLocale(locale);
        // Only the first occurrence of a code is kept: "de_DE" then "de_AT" give a single "deu".
        if (!code.isEmpty() && installed.contains(code) && !codes.contains(code))
            codes.append(code);
    }
    const QString english = QStringLiteral("eng");
    // English always comes last, unless it was already in the list.
    if (installed.contains(english) && !codes.contains(english))
        codes.append(english);
    // When nothing matched and English is missing, the alphabetically first installed code stands
    // in.
    if (codes.isEmpty() && !installed.isEmpty())
        codes.append(installed.first());
    return codes;
}

QString forEngine(const QStringList &chosen, const QStringList &locales, const QStringList &installed)
{
    QStringList codes;
    // The chosen order is kept, and uninstalled and repeated codes are dropped: chosen {fra, xyz}
    // with fra and eng installed gives "fra".
    for (const QString &code : chosen)
        if (installed.contains(code) && !codes.contains(code))
            codes.append(code);
    if (codes.isEmpty())
        codes = defaults(locales, installed);
    return codes.join(u'+');
}

QString package(const QString &code)
{
    // "_" becomes "-": "chi_sim" gives "tesseract-ocr-chi-sim".
    return QStringLiteral("tesseract-ocr-") + QString(code).replace(u'_', u'-');
}

QString name(const QString &code)
{
    // Both Chinese codes come from the language zh, so the table alone would give them the same
    // name.
    if (code == QLatin1String("chi_sim"))
        return QStringLiteral("Chinese (Simplified)");
    if (code == QLatin1String("chi_tra"))
        return QStringLiteral("Chinese (Traditional)");
    for (const Entry &entry : table) {
        if (code == QLatin1String(entry.code)) {
            // The modifier is cut off so QLocale can parse the name: srp_latn is named from "sr".
            const QLocale locale(QString::fromLatin1(entry.locale).section(u'@', 0, 0));
            // QLocale::C marks a name that QLocale couldn't parse; the search then goes on to
            // later entries.
            if (locale.language() != QLocale::C)
                return QLocale::languageToString(locale.language());
        }
    }
    // A code missing from the table is shown as it is.
    return code;
}

} // namespace TextLanguages
