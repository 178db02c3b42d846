// DRM connector discovery: the connector under <root>/sys/class/drm that an
// X output name stands for. The input is the output name, then the names of
// the folders in sys/class/drm ("card0-DP-1"), separated by NUL bytes.
#include "fuzzsupport.h"
#include "platform/linux/linuxdisplays.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> names = Fuzz::fields(Fuzz::bytes(data, size));
    const QString output = QString::fromUtf8(names.first());
    QByteArray description;
    for (qsizetype i = 1; i < names.size(); ++i)
        description += "sys/class/drm/" + names[i] + QByteArrayLiteral("/\0\0");
    const Fuzz::FixtureTree tree(description);

    const QString connector = LinuxDisplays::drmConnector(tree.root(), output);
    const QStringList entries = QDir(tree.root() + QStringLiteral("/sys/class/drm"))
                                    .entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList connectors;
    for (const QString &entry : entries)
        connectors.append(entry.section(u'-', 1));
    Fuzz::check(connector.isEmpty() || connectors.contains(connector), "a connector that is not there");
    // A connector named exactly like the output is the one it stands for.
    if (!output.isEmpty() && connectors.contains(output))
        Fuzz::check(connector == output, "the output resolved to another connector than its own namesake");
    for (const QString &name : std::as_const(connectors)) {
        if (!name.isEmpty())
            Fuzz::check(LinuxDisplays::drmConnector(tree.root(), name) == name,
                        "an output named like a connector resolved to another one");
    }
    return 0;
}
