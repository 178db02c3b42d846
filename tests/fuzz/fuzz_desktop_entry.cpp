// Desktop entries of running applications: an installed .desktop file as
// any package may ship it, parsed and matched to a window's class. The
// input is the file's content.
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
        for (QChar c : parsed->name)
            Fuzz::check(c.category() != QChar::Other_Control, "a name with a control character");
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
