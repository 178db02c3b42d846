#pragma once

#include <QString>

// Tavlo's version, the newest heading of NEWS.md ("0.2.0").
QString tavloVersion();
