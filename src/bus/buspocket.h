#pragma once

#include "busfacet.h"
#include "pocketpaths.h"

#include <QStringList>

class FilePocket;

// com.tavlo.Tavlo.Pocket (interfaces/com.tavlo.Tavlo.Pocket.xml): files into
// the pocket, as a drop on the Pocket tab brings them.
class BusPocket : public BusFacet
{
public:
    BusPocket(BusObject &object, FilePocket &pocket);

    QVariantMap properties() const;

    uint Add(const QStringList &paths);

private:
    void add(const BusCall &call, const PocketPaths::Checked &files);

    FilePocket &m_pocket;
};
