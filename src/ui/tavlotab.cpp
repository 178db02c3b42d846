#include "tavlotab.h"

namespace TavloTab {

const Descriptor &descriptor(Tab tab)
{
    return table[tab];
}

QString rawValue(Tab tab)
{
    return QString::fromUtf16(descriptor(tab).id);
}

QString label(Tab tab)
{
    return QString::fromUtf16(descriptor(tab).label);
}

QString symbol(Tab tab)
{
    return QString::fromUtf16(descriptor(tab).symbol);
}

QString view(Tab tab)
{
    return QString::fromUtf16(descriptor(tab).view);
}

std::optional<Tab> fromRawValue(const QString &raw)
{
    for (const Descriptor &row : table) {
        if (raw == QStringView(row.id))
            return row.tab;
    }
    return std::nullopt;
}

} // namespace TavloTab
