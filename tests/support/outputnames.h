#pragma once

#include "sound/audiooutput.h"

#include <QStringList>

// The names of a list of outputs, in order.
inline QStringList names(const QList<AudioOutput> &outputs)
{
    QStringList list;
    for (const AudioOutput &o : outputs)
        list << o.name;
    return list;
}
