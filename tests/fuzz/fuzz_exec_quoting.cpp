// Exec quoting: the program of an Exec value as any entry may hold it, and
// our own quoting of a program path read back, in memory and through the
// entry file. The input is the Exec value, and the program path.
#include "fuzzsupport.h"
#include "platform/linux/xdgautostart.h"

namespace {

QTemporaryDir *configHome = nullptr;

bool hasControl(const QString &text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    configHome = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    const QString program = XdgAutostart::execProgram(text);
    Fuzz::check(program.size() <= text.size(), "a program longer than its Exec value");

    if (hasControl(text))
        return 0; // never written: registration refuses such a path
    Fuzz::check(XdgAutostart::execProgram(XdgAutostart::quoteExec(text)) == text, "a quoted path read back otherwise");

    const QString binary = QStringLiteral("/opt/") + text;
    XdgAutostart autostart(configHome->path(), binary, {});
    if (autostart.registerApp() == std::nullopt)
        Fuzz::check(autostart.status() == LoginItemService::Enabled, "a registered entry not read back as ours");
    QFile::remove(autostart.entryPath());
    return 0;
}
