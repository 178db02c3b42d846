/*
 * Tells whether the machine has a lid, trying the ACPI button driver's lid entries first and then
 * each input device's switch capability bitmap.
 */
#include "lidswitch.h"

#include "platform/regularfile.h"

#include <QDir>

namespace {

// An input device's switch bitmap: hexadecimal words, the last holding the
// lowest switches; SW_LID is switch 0.
bool reportsLid(const QByteArray &bitmap)
{
    const QList<QByteArray> words = bitmap.trimmed().split(' ');
    bool ok = false;
    // A blank or unparsable bitmap fails here and counts as no lid; "10 1" has lowest word 1, so
    // bit 0 is set and a lid is reported.
    const qulonglong lowest = words.last().toULongLong(&ok, 16);
    return ok && (lowest & 1u);
}

} // namespace

bool hasLidSwitch(const QString &root)
{
    const QDir lids(root + QStringLiteral("/proc/acpi/button/lid"));
    for (const QString &name : lids.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(lids.filePath(name + QStringLiteral("/state"))))
            return true;
    }
    const QDir inputs(root + QStringLiteral("/sys/class/input"));
    for (const QString &name : inputs.entryList({QStringLiteral("input*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto bitmap = RegularFile::read(inputs.filePath(name + QStringLiteral("/capabilities/sw")), 4096);
        if (bitmap && reportsLid(*bitmap))
            return true;
    }
    return false;
}
