/*
 * Gives the TAVLO_VERSION macro, which the build must define, as a QString.
 */
#include "version.h"

QString tavloVersion()
{
    return QStringLiteral(TAVLO_VERSION);
}
