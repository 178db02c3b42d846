// The kernel's DRM connectors: which are listed, in what order, with which
// bus. The input is a file tree (see Fuzz::FixtureTree) under the root.
#include "fuzzsupport.h"
#include "platform/linux/drmconnectors.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Fuzz::FixtureTree tree(Fuzz::bytes(data, size));
    const QList<DrmConnector> list = DrmConnectors::connected(tree.root());
    const QString drm = tree.root() + QStringLiteral("/sys/class/drm/");
    QStringList seen;
    for (const DrmConnector &c : list) {
        const QString entry = QStringLiteral("card%1-%2").arg(c.card).arg(c.name);
        Fuzz::check(!seen.contains(entry), "a connector listed twice");
        seen.append(entry);
        Fuzz::check(c.dir.startsWith(drm), "a connector outside sys/class/drm");
        Fuzz::check(c.builtin == DrmConnectors::isBuiltinName(c.name), "built in by something else than its name");
        Fuzz::check(!c.bus || (*c.bus >= 0 && *c.bus <= 9999), "a bus number beyond i2c-9999");
        QFile status(c.dir + QStringLiteral("/status"));
        Fuzz::check(status.open(QIODevice::ReadOnly) && status.read(64).trimmed() == "connected",
                    "a connector listed that is not connected");
    }
    // The order is the same whatever the folder gave first.
    Fuzz::check(DrmConnectors::connected(tree.root()) == list, "two listings of one tree differ");
    for (qsizetype i = 1; i < list.size(); ++i)
        Fuzz::check(list[i - 1].card <= list[i].card, "cards out of order");
    return 0;
}
