// The settings file: what a start reads from $XDG_CONFIG_HOME/tavlo, which
// the user (or another program) may have edited. The input is the file.
#include "fuzzsupport.h"
#include "settings/settingsfile.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    QString problem;
    QStringList skipped;
    const auto parsed = SettingsFile::parse(input, &problem, &skipped);
    Fuzz::check(parsed.has_value() == problem.isEmpty(), "a problem with a file taken, or none with one refused");
    if (!parsed)
        return 0;
    const Settings &settings = parsed->settings;
    for (auto it = settings.calibrations.constBegin(); it != settings.calibrations.constEnd(); ++it)
        Fuzz::check(!it.key().isEmpty() && it->low >= 0 && it->low < it->high && it->high <= 100,
                    "a calibration out of range");
    for (const QString &id : settings.watchedApps + settings.syncSpeakers)
        Fuzz::check(!id.isEmpty(), "an empty identifier taken");
    // Written and read again, the settings are the same, and so is every
    // key this version does not know.
    const QByteArray written = SettingsFile::serialize(settings, parsed->document);
    QString again;
    const auto reread = SettingsFile::parse(written, &again);
    Fuzz::check(reread.has_value(), "a file written that can't be read");
    Fuzz::check(reread->version == SettingsFile::version, "written in another version");
    Settings expected = settings;
    // The defaults are not written.
    expected.calibrations.removeIf([](const auto &it) { return it.value().isDefault(); });
    Fuzz::check(reread->settings == expected, "settings changed by writing them");
    for (auto it = parsed->document.constBegin(); it != parsed->document.constEnd(); ++it) {
        static const QStringList known{"version", "keepAwake", "displays", "sound"};
        if (!known.contains(it.key()))
            Fuzz::check(reread->document.value(it.key()) == it.value(), "an unknown key lost");
    }
    return 0;
}
