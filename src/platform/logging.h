#pragma once

#include <QLoggingCategory>

// One category per subsystem. What fails on a device or a server (a refused
// write, a monitor that does not answer, a lost sound server) is logged at
// the info level: silent unless asked for, e.g.
//   QT_LOGGING_RULES='tavlo.*.info=true' tavlo
Q_DECLARE_LOGGING_CATEGORY(lcSound)
Q_DECLARE_LOGGING_CATEGORY(lcDisplays)
Q_DECLARE_LOGGING_CATEGORY(lcDDC)
Q_DECLARE_LOGGING_CATEGORY(lcDesk)
Q_DECLARE_LOGGING_CATEGORY(lcPower)
Q_DECLARE_LOGGING_CATEGORY(lcPocket)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
