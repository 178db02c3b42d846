// Which languages text is recognised in: the user's own that are installed,
// English beside them, a choice made in Settings, and the names and packages
// Settings shows.
#include "pocket/textlanguages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs with no GUI and calls only static TextLanguages functions; the rows below double as a
// record of which locale, installed and chosen combinations give which result.
class TestTextLanguages : public QObject
{
    Q_OBJECT
private slots:
    void localeCodes_data();
    void localeCodes();
    void chosenLanguages_data();
    void chosenLanguages();
    void installedAreTheDataFiles();
    void localesFromTheEnvironment_data();
    void localesFromTheEnvironment();
    void namesAndPackages();
};

// A locale string is reduced to a three-letter data code: territory, charset and modifier drop
// away, except that zh_CN and zh_TW split into chi_sim and chi_tra and the @latin modifier turns
// Serbian into srp_latn.
void TestTextLanguages::localeCodes_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("code");
    QTest::newRow("language only") << "de" << "deu";
    QTest::newRow("with territory and charset") << "fr_CA.UTF-8" << "fra";
    QTest::newRow("modifier ignored") << "de_DE.UTF-8@euro" << "deu";
    QTest::newRow("Brazilian Portuguese") << "pt_BR.UTF-8" << "por";
    QTest::newRow("Simplified Chinese") << "zh_CN.UTF-8" << "chi_sim";
    QTest::newRow("Traditional Chinese") << "zh_TW.UTF-8" << "chi_tra";
    QTest::newRow("Serbian in Latin letters") << "sr_RS.UTF-8@latin" << "srp_latn";
    QTest::newRow("Norwegian Bokmål") << "nb_NO.UTF-8" << "nor";
    // C, POSIX, C.UTF-8, an unknown language and a path-like value all give the empty string, so
    // none of them can name a data file.
    QTest::newRow("C locale") << "C" << "";
    QTest::newRow("POSIX") << "POSIX" << "";
    QTest::newRow("C.UTF-8") << "C.UTF-8" << "";
    QTest::newRow("unknown language") << "xx_XX" << "";
    QTest::newRow("garbage") << "../../etc" << "";
}

void TestTextLanguages::localeCodes()
{
    QFETCH(QString, locale);
    QFETCH(QString, code);
    QCOMPARE(TextLanguages::codeForLocale(locale), code);
}

// Each row gives the installed codes, the user's locales in preference order, the choice from
// Settings, and the '+'-joined string handed to the engine.
void TestTextLanguages::chosenLanguages_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("locales");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("used");
    const QStringList english{"eng"};
    const QStringList three{"deu", "eng", "fra"};
    QTest::newRow("English only, English user") << english << QStringList{"en_US.UTF-8"} << QStringList{} << "eng";
    QTest::newRow("German user, German installed") << three << QStringList{"de_DE.UTF-8"} << QStringList{} << "deu+eng";
    QTest::newRow("German user, only English installed") << english << QStringList{"de_DE.UTF-8"} << QStringList{}
                                                          << "eng";
    // Traced: fr, de and de_DE.UTF-8 map to fra, deu, deu; the second deu is dropped, and eng is
    // appended last, giving fra+deu+eng.
    QTest::newRow("two preferences in order") << three << QStringList{"fr", "de", "de_DE.UTF-8"} << QStringList{}
                                              << "fra+deu+eng";
    QTest::newRow("C locale") << three << QStringList{"C"} << QStringList{} << "eng";
    // A choice whose languages are installed replaces the locales entirely, and English is not
    // added to it.
    QTest::newRow("choice wins") << three << QStringList{"de_DE.UTF-8"} << QStringList{"fra"} << "fra";
    // The chosen jpn is not installed, so the choice is ignored and the locales decide, as if
    // nothing had been chosen.
    QTest::newRow("choice of a removed language") << three << QStringList{"de_DE.UTF-8"} << QStringList{"jpn"}
                                                  << "deu+eng";
    // The choice keeps its own order, and its repeated fra appears only once.
    QTest::newRow("choice keeps its order, once each") << three << QStringList{} << QStringList{"fra", "deu", "fra"}
                                                       << "fra+deu";
    // Neither Italian nor English is installed, yet the result is still an installed language
    // rather than empty.
    QTest::newRow("no English installed") << QStringList{"deu", "spa"} << QStringList{"it_IT"} << QStringList{}
                                          << "deu";
    // With nothing installed the result is empty, even when a language was chosen.
    QTest::newRow("nothing installed") << QStringList{} << QStringList{"de"} << QStringList{"deu"} << "";
}

void TestTextLanguages::chosenLanguages()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, locales);
    QFETCH(QStringList, chosen);
    QFETCH(QString, used);
    QCOMPARE(TextLanguages::forEngine(chosen, locales, installed), used);
}

// Only regular files ending exactly in .traineddata count, and osd and equ are left out. The
// expected list is sorted even though eng was written first.
void TestTextLanguages::installedAreTheDataFiles()
{
    QTemporaryDir dir;
    for (const char *file : {"eng.traineddata", "osd.traineddata", "equ.traineddata", "chi_sim.traineddata",
                             "deu.traineddata.bak", "pdf.ttf"}) {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A folder with a model's name must not count.
    QDir(dir.path()).mkdir(QStringLiteral("fra.traineddata")); // a folder, not a model
    QCOMPARE(TextLanguages::installed(dir.path()), (QStringList{"chi_sim", "eng"}));
    // A folder that does not exist gives an empty list, not a failure.
    QCOMPARE(TextLanguages::installed(dir.filePath(QStringLiteral("missing"))), QStringList{});

    // TESSDATA_PREFIX overrides the data folder; it is unset again at once so that later tests see
    // the default.
    qputenv("TESSDATA_PREFIX", dir.path().toUtf8());
    QCOMPARE(TextLanguages::dataFolder(), dir.path());
    qunsetenv("TESSDATA_PREFIX");
    QVERIFY(TextLanguages::dataFolder().startsWith(QLatin1String("/usr/share/tesseract-ocr/")));
}

// Precedence is LC_ALL over LC_MESSAGES over LANG, and the LANGUAGE list comes before that locale
// only when the locale is not C.
void TestTextLanguages::localesFromTheEnvironment_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("locales");
    QTest::newRow("LANG") << "" << "" << "" << "de_DE.UTF-8" << QStringList{"de_DE.UTF-8"};
    QTest::newRow("LANGUAGE first") << "fr:de" << "" << "" << "de_DE.UTF-8"
                                    << QStringList{"fr", "de", "de_DE.UTF-8"};
    QTest::newRow("LANGUAGE without a locale") << "fr:de" << "" << "" << "C" << QStringList{"C"};
    QTest::newRow("LC_MESSAGES over LANG") << "" << "" << "es_ES.UTF-8" << "de_DE.UTF-8"
                                           << QStringList{"es_ES.UTF-8"};
    QTest::newRow("LC_ALL over all") << "" << "it_IT.UTF-8" << "es_ES.UTF-8" << "de_DE.UTF-8"
                                     << QStringList{"it_IT.UTF-8"};
    QTest::newRow("nothing") << "" << "" << "" << "" << QStringList{};
}

void TestTextLanguages::localesFromTheEnvironment()
{
    QFETCH(QString, language);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QStringList, locales);
    // An empty value unsets the variable, so each row sets all four and none is left over from the
    // test runner's environment or an earlier row.
    const auto set = [](const char *name, const QString &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    };
    set("LANGUAGE", language);
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
    QCOMPARE(TextLanguages::userLocales(), locales);
}

// An unknown code is its own name. A package name is the code with its underscore turned into a
// hyphen and tesseract-ocr- in front.
void TestTextLanguages::namesAndPackages()
{
    QCOMPARE(TextLanguages::name(QStringLiteral("deu")), QStringLiteral("German"));
    QCOMPARE(TextLanguages::name(QStringLiteral("chi_sim")), QStringLiteral("Chinese (Simplified)"));
    QCOMPARE(TextLanguages::name(QStringLiteral("xyz")), QStringLiteral("xyz"));
    QCOMPARE(TextLanguages::package(QStringLiteral("chi_sim")), QStringLiteral("tesseract-ocr-chi-sim"));
    QCOMPARE(TextLanguages::package(QStringLiteral("fra")), QStringLiteral("tesseract-ocr-fra"));
}

QTEST_GUILESS_MAIN(TestTextLanguages)

#include "tst_textlanguages.moc"
