#pragma once

#include <QHashFunctions>
#include <QString>

// A running application that can be watched, identified by its id.
struct WatchableApp
{
    QString id;
    QString name;

    bool operator==(const WatchableApp &) const = default;
};

inline size_t qHash(const WatchableApp &app, size_t seed = 0)
{
    return qHashMulti(seed, app.id, app.name);
}
