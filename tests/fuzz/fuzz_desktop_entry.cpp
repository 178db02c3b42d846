// Desktop entries of running applications and of the Open With chooser: an
// installed .desktop file as any package may ship it, parsed (names shown
// on one line, in the order they are stored) and matched to a window's
// class. The input is the file's content.
#include "fuzzsupport.h"
#include "platform/linux/desktopentries.h"

namespace {

QTemporaryDir *folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = Fuzz::bytes(data, size);
    const auto parsed = DesktopEntries::parse(text, QStringLiteral("org.example.App"), QStringLiteral("de_AT"));
    if (parsed) {
        Fuzz::check(!parsed->name.isEmpty(), "an entry without a name");
        Fuzz::check(parsed->name == parsed->name.trimmed(), "a name with space around it");
        for (QChar c : parsed->name) {
            Fuzz::check(c.category() != QChar::Other_Control, "a name with a control character");
            Fuzz::check(c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph,
                        "a name on more than one line");
            Fuzz::check(c.direction() != QChar::DirLRE && c.direction() != QChar::DirRLE && c.direction() != QChar::DirLRO
                            && c.direction() != QChar::DirRLO && c.direction() != QChar::DirPDF
                            && c.direction() != QChar::DirLRI && c.direction() != QChar::DirRLI
                            && c.direction() != QChar::DirFSI && c.direction() != QChar::DirPDI
                            && c.unicode() != 0x200e && c.unicode() != 0x200f && c.unicode() != 0x061c,
                        "a name with a bidirectional control");
        }
    }

    // The same through a folder scan, as a window appears.
    const QString path = folder->filePath(QStringLiteral("org.example.App.desktop"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fuzz::fail("can't write the entry");
    file.write(text);
    file.close();
    DesktopEntries entries({folder->path()}, QStringLiteral("de_AT"));
    const auto matched = entries.match(QStringLiteral("app"), QStringLiteral("App"));
    Fuzz::check(matched.has_value() == parsed.has_value(), "the folder scan and the parser disagree");
    return 0;
}
