// Autostart entries: ~/.config/autostart/tavlo.desktop as any program (or a
// user's editor) may have left it, read for the Open-at-Login status and
// before removing it. The input is the file's content.
#include "fuzzsupport.h"
#include "platform/linux/xdgautostart.h"

namespace {

const QString binary = QStringLiteral("/opt/tavlo/bin/tavlo");
QTemporaryDir *configHome = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    configHome = new QTemporaryDir;
    QDir().mkpath(configHome->path() + QStringLiteral("/autostart"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XdgAutostart autostart(configHome->path(), binary, {});
    QFile file(autostart.entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fuzz::fail("can't write the entry");
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const int status = autostart.status();
    Fuzz::check(status == LoginItemService::NotRegistered || status == LoginItemService::Enabled
                    || status == LoginItemService::RequiresApproval,
                "an unknown status");
    const bool removable = autostart.unregisterApp() == std::nullopt;
    // An entry that says it starts us is ours to remove.
    if (status == LoginItemService::Enabled)
        Fuzz::check(removable && !QFile::exists(autostart.entryPath()), "our own entry was not removed");
    QFile::remove(autostart.entryPath());
    return 0;
}
