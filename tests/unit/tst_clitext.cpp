// The command line's pieces that need no running Tavlo: names from devices
// in a table, picking a device (which the service does), reading a percent,
// the table of commands.
#include "cli/commandline.h"
#include "common/clitext.h"
#include "bus/devicepick.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestCliText : public QObject
{
    Q_OBJECT

private slots:
    void plain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("as it is") << QStringLiteral("DELL U2723QE") << QStringLiteral("DELL U2723QE");
        QTest::newRow("non-ASCII kept") << QStringLiteral("Écran Ünïcode 4K") << QStringLiteral("Écran Ünïcode 4K");
        QTest::newRow("tab and newline") << QStringLiteral("a\tb\nc") << QStringLiteral("a\\tb\\nc");
        QTest::newRow("terminal escape") << QStringLiteral("\x1b[31mred") << QStringLiteral("\\x1b[31mred");
        QTest::newRow("C1 control") << QString(QChar(0x9b)) + QStringLiteral("2J") << QStringLiteral("\\x9b2J");
        QTest::newRow("right-to-left override") << QStringLiteral("abc") + QChar(0x202e) + QStringLiteral("fed")
                                                << QStringLiteral("abc\\u202efed");
        QTest::newRow("line separator") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")
                                        << QStringLiteral("a\\u2028b");
        QTest::newRow("a backslash stays readable") << QStringLiteral("a\\tb") << QStringLiteral("a\\\\tb");
    }

    void plain()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(CliText::plain(name), shown);
    }

    // Bytes not UTF-8 (a file name from another encoding) show as \xNN, the
    // rest as plain() shows it.
    void plainBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.txt") << QStringLiteral("café.txt");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.txt") << QStringLiteral("caf\\xe9.txt");
        QTest::newRow("cut off at the end") << QByteArray("a\xe2\x82") << QStringLiteral("a\\xe2\\x82");
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\\xc0\\xaf");
        QTest::newRow("a surrogate") << QByteArray("\xed\xa0\x80z") << QStringLiteral("\\xed\\xa0\\x80z");
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\\xf4\\x90\\x80\\x80");
        QTest::newRow("a control beside") << QByteArray("\x1b\xff") << QStringLiteral("\\x1b\\xff");
        QTest::newRow("a backslash beside") << QByteArray("\\x41\xff") << QStringLiteral("\\\\x41\\xff");
    }

    void plainBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(CliText::plainBytes(bytes), shown);
    }

    // --json keeps a name whole and valid, but nothing in it reaches the
    // terminal raw: Qt's writer escapes only C0 controls.
    void json_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written"); // between the quotes
        QTest::newRow("as it is") << QStringLiteral("Écran 4K 😀") << QStringLiteral("Écran 4K 😀");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QStringLiteral("a\\\"b\\\\c");
        QTest::newRow("terminal escape") << QStringLiteral("\x1b[2J") << QStringLiteral("\\u001b[2J");
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << QStringLiteral("a\\u007f");
        QTest::newRow("C1 control") << QString(QChar(0x9b)) + QStringLiteral("2J") << QStringLiteral("\\u009b2J");
        QTest::newRow("right-to-left override") << QStringLiteral("abc") + QChar(0x202e) << QStringLiteral("abc\\u202e");
        QTest::newRow("zero-width space") << QStringLiteral("a") + QChar(0x200b) << QStringLiteral("a\\u200b");
        QTest::newRow("line and paragraph separators") << QString(QChar(0x2028)) + QChar(0x2029)
                                                       << QStringLiteral("\\u2028\\u2029");
        QTest::newRow("unassigned") << QString(QChar(0x0378)) << QStringLiteral("\\u0378");
        QTest::newRow("a format character beyond U+FFFF") << QString::fromUcs4(U"tag\U000E0001")
                                                          << QStringLiteral("tag\\udb40\\udc01");
    }

    void json()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        const QString text = CliText::json(QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}));
        QJsonParseError error;
        const QJsonDocument back = QJsonDocument::fromJson(text.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(back.object().value(QStringLiteral("name")).toString(), name);
        QVERIFY2(text.contains(QStringLiteral("\"name\": \"%1\"").arg(written)), qPrintable(text));
    }

    void excerpt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("short, as it is") << QStringLiteral("/tmp/notes.txt") << QStringLiteral("/tmp/notes.txt");
        QTest::newRow("exactly the limit") << QString(120, u'a') << QString(120, u'a');
        QTest::newRow("cut, with the full length")
            << QString(1 << 20, u'a') << QString(120, u'a') + QStringLiteral("… (1048576 characters)");
        QTest::newRow("not inside a pair") << QString(119, u'a') + emoji + QStringLiteral("bc")
                                           << QString(119, u'a') + QStringLiteral("… (123 characters)");
        QTest::newRow("plain after the cut") << QStringLiteral("\x1b[2J") + QString(200, u'a')
                                             << QStringLiteral("\\x1b[2J") + QString(116, u'a')
                                                    + QStringLiteral("… (204 characters)");
    }

    void excerpt()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(CliText::excerpt(text), shown);
    }

    // A hostile name stays in its cell: one line per row, columns aligned.
    void tableKeepsItsShape()
    {
        const QString text = CliText::table({QStringLiteral("#"), QStringLiteral("DISPLAY"), QStringLiteral("LEVEL")},
                                            {{QStringLiteral("1"), QStringLiteral("Evil\n2\tFake\x1b[2K"), QStringLiteral("50%")},
                                             {QStringLiteral("2"), QStringLiteral("DELL"), QStringLiteral("40%")}});
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const qsizetype column = lines[0].indexOf(QStringLiteral("LEVEL"));
        QCOMPARE(lines[1].indexOf(QStringLiteral("50%")), column);
        QCOMPARE(lines[2].indexOf(QStringLiteral("40%")), column);
        QVERIFY(!text.contains(QChar(0x1b)));
    }

    void pick_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<int>("index"); // -1 none, -2 several
        QTest::newRow("number") << QStringLiteral("2") << 1;
        QTest::newRow("number beyond") << QStringLiteral("4") << -1;
        QTest::newRow("number zero") << QStringLiteral("0") << -1;
        QTest::newRow("part, any case") << QStringLiteral("u27") << 1;
        QTest::newRow("several parts") << QStringLiteral("dell") << 0; // "DELL" in full wins
        QTest::newRow("several without a full match") << QStringLiteral("de") << -2;
        QTest::newRow("nothing") << QStringLiteral("sony") << -1;
        QTest::newRow("empty") << QStringLiteral(" ") << -1;
    }

    void pick()
    {
        QFETCH(QString, selector);
        QFETCH(int, index);
        const QStringList names{QStringLiteral("DELL"), QStringLiteral("DELL U2723QE"), QStringLiteral("Built-in Display")};
        const DevicePick::Pick pick = DevicePick::pick(names, selector);
        if (index == -2) {
            QCOMPARE(pick.outcome, DevicePick::Outcome::Several);
        } else if (index == -1) {
            QCOMPARE(pick.outcome, DevicePick::Outcome::None);
        } else {
            QCOMPARE(pick.outcome, DevicePick::Outcome::Found);
            QCOMPARE(pick.index, qsizetype(index));
        }
    }

    void amount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("percent");
        QTest::addColumn<bool>("relative");
        QTest::newRow("level") << QStringLiteral("40") << true << 40.0 << false;
        QTest::newRow("with %") << QStringLiteral("40%") << true << 40.0 << false;
        QTest::newRow("up") << QStringLiteral("+10") << true << 10.0 << true;
        QTest::newRow("down") << QStringLiteral("-7.5") << true << -7.5 << true;
        QTest::newRow("100") << QStringLiteral("100") << true << 100.0 << false;
        QTest::newRow("beyond 100") << QStringLiteral("101") << false << 0.0 << false;
        QTest::newRow("not a number") << QStringLiteral("nan") << false << 0.0 << false;
        QTest::newRow("exponent") << QStringLiteral("1e2") << false << 0.0 << false;
        QTest::newRow("empty") << QString() << false << 0.0 << false;
    }

    void amount()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, percent);
        QFETCH(bool, relative);
        const auto parsed = CommandLine::amount(text);
        QCOMPARE(bool(parsed), valid);
        if (parsed) {
            QCOMPARE(parsed->percent, percent);
            QCOMPARE(parsed->relative, relative);
        }
    }

    // The table that help is made from, and later a manual page and shell
    // completion: each command named once, its synopsis showing every
    // argument it lists, its help in lines a terminal holds, and a command
    // whose one argument is a word takes exactly the words listed.
    void commandTable()
    {
        using CommandLine::ArgumentKind;
        const QHash<ArgumentKind, QString> placeholders{{ArgumentKind::Display, QStringLiteral("DISPLAY")},
                                                       {ArgumentKind::Output, QStringLiteral("OUTPUT")},
                                                       {ArgumentKind::Percent, QStringLiteral("N|+N|-N")},
                                                       {ArgumentKind::File, QStringLiteral("FILE")}};
        QSet<QString> names;
        for (const CommandLine::Command &command : CommandLine::commands()) {
            QVERIFY2(!names.contains(command.name), qPrintable(command.name));
            names.insert(command.name);
            QVERIFY2(command.synopsis.startsWith(QStringLiteral("tavlo ") + command.name), qPrintable(command.synopsis));
            QVERIFY(!command.summary.isEmpty() && command.parse && command.run);
            for (const QString &line : command.description.split(u'\n'))
                QVERIFY2(line.size() <= 80, qPrintable(line));
            QVERIFY(CommandLine::help(command.name).contains(command.synopsis));
            QVERIFY(CommandLine::overview().contains(command.summary));
            for (const CommandLine::Argument &argument : command.arguments) {
                const QStringList shown = argument.kind == ArgumentKind::Word ? argument.words
                                                                              : QStringList{placeholders[argument.kind]};
                for (const QString &word : shown)
                    QVERIFY2(command.synopsis.contains(word), qPrintable(command.synopsis + u' ' + word));
            }
            if (command.arguments.size() != 1 || command.arguments[0].kind != ArgumentKind::Word)
                continue;
            for (const QString &word : command.arguments[0].words)
                QVERIFY2(CommandLine::parse({command.name, word}).request, qPrintable(command.name + u' ' + word));
            QVERIFY(!CommandLine::parse({command.name, QStringLiteral("nonsense")}).request);
        }
        QCOMPARE(names.size(), 13);
    }

    // Plain `tavlo` and the demo start the tray program; anything else is a command.
    void wantsCommand()
    {
        QVERIFY(!CommandLine::wantsCommand({}));
        QVERIFY(!CommandLine::wantsCommand({QStringLiteral("--simulate")}));
        QVERIFY(CommandLine::wantsCommand({QStringLiteral("--help")}));
        QVERIFY(CommandLine::wantsCommand({QStringLiteral("displays")}));
    }
};

QTEST_GUILESS_MAIN(TestCliText)
#include "tst_clitext.moc"
