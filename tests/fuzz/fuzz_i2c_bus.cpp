// I2C bus discovery: the bus of a DRM connector, from its "ddc" link or an
// i2c-N folder inside it. The input is the connector name, a NUL, then a
// file tree (see Fuzz::FixtureTree).
#include "fuzzsupport.h"
#include "platform/linux/i2cbus.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::makeCoreApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const qsizetype end = input.indexOf('\0');
    const QString connector = QString::fromUtf8(end < 0 ? input : input.left(end));
    const Fuzz::FixtureTree tree(end < 0 ? QByteArray() : input.mid(end + 1));

    const auto bus = I2CBus::busFor(tree.root(), connector);
    Fuzz::check(!bus || (*bus >= 0 && *bus <= 9999), "a bus number beyond i2c-9999");
    if (bus) {
        const QStringList entries = QDir(tree.root() + QStringLiteral("/sys/class/drm"))
                                        .entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        bool found = false;
        for (const QString &entry : entries)
            found = found || entry.section(u'-', 1) == connector;
        Fuzz::check(found, "a bus for a connector that is not there");
    }
    return 0;
}
