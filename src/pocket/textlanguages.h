#pragma once

#include <QString>
#include <QStringList>

// Which of Tesseract's languages text is recognised in: those installed (a
// <code>.traineddata file in the data folder), by default the user's own
// (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG) that are installed, plus English.
namespace TextLanguages {

// TESSDATA_PREFIX when set, else Debian's folder for Tesseract 5 (or 4).
QString dataFolder();
// The languages installed in `folder`, sorted; not the script and
// orientation model ("osd") nor the formula one ("equ").
QStringList installed(const QString &folder);
// The Tesseract codes of a locale's language: "de_DE.UTF-8" -> "deu",
// "zh_TW" -> "chi_tra", "sr@latin" -> "srp_latn"; empty when it has none.
QString codeForLocale(const QString &locale);
// The user's languages from the environment's locale variables, in their
// order of preference ("de:fr" in LANGUAGE first), as locale names.
QStringList userLocales();
// The languages to use by default: each of `locales` installed, in order,
// then English when installed; never empty while anything is installed.
QStringList defaults(const QStringList &locales, const QStringList &installed);
// What is used: the chosen ones that are installed (the defaults when none
// chosen is), joined for Tesseract ("deu+eng").
QString forEngine(const QStringList &chosen, const QStringList &locales, const QStringList &installed);
// The Debian package that adds a language ("chi_sim" -> "tesseract-ocr-chi-sim").
QString package(const QString &code);
// A language's name in English, for the Settings list ("deu" -> "German").
QString name(const QString &code);

} // namespace TextLanguages
