// sysfs backlight values: the files of two backlight devices, one on the
// eDP-1 connector, read and written as the Screens tab does. The input is
// their contents separated by NUL bytes: max_brightness, actual_brightness,
// brightness and type of "intel_backlight", then the same of "acpi_video0";
// a file whose content is missing is not there.
#include "fuzzsupport.h"
#include "platform/linux/backlight.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

namespace {

// A sysfs number, read the way the kernel writes it.
std::optional<qint64> number(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qint64 value = file.read(32).trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const files[] = {"max_brightness", "actual_brightness", "brightness", "type"};
    const QList<QByteArray> values = Fuzz::fields(Fuzz::bytes(data, size));
    QByteArray description;
    for (qsizetype i = 0; i < values.size() && i < 8; ++i)
        description += (i < 4 ? "sys/class/backlight/intel_backlight/" : "sys/class/backlight/acpi_video0/")
                       + QByteArray(files[i % 4]) + '\0' + values[i] + '\0';
    description += QByteArrayLiteral("sys/class/backlight/intel_backlight/card0-eDP-1/\0\0"
                                     "sys/class/backlight/intel_backlight/device\0->card0-eDP-1\0");
    const Fuzz::FixtureTree tree(description);
    Backlight backlight(tree.root());
    const auto chosen =
        backlight.deviceFor(tree.root() + QStringLiteral("/sys/class/backlight/intel_backlight/card0-eDP-1"));
    const QString folder = tree.root() + QStringLiteral("/sys/class/backlight");
    const QStringList devices = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    Fuzz::check(!chosen || devices.contains(*chosen), "a backlight that is not there");
    for (const QString &device : devices) {
        if (const auto level = backlight.level(device))
            Fuzz::check(*level >= 0.0f && *level <= 1.0f, "a level outside 0...1");
        // No bus here: a level that is set goes to the file.
        const QString file = folder + u'/' + device + QStringLiteral("/brightness");
        const auto max = number(folder + u'/' + device + QStringLiteral("/max_brightness"));
        if (backlight.setLevel(device, 1.0f)) {
            const auto value = number(file);
            Fuzz::check(value && max && *value == *max, "full brightness not written as the maximum");
        }
        if (backlight.setLevel(device, 0.0f)) {
            const auto value = number(file);
            Fuzz::check(value && *value == 0, "zero brightness written as something else");
        }
        backlight.setLevel(device, 0.5f);
    }
    return 0;
}
