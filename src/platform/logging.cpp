#include "logging.h"

// Warnings (a panel that fails to load) show by default; the rest is asked for.
Q_LOGGING_CATEGORY(lcSound, "tavlo.sound", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDisplays, "tavlo.displays", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDDC, "tavlo.ddc", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDesk, "tavlo.desk", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPower, "tavlo.power", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPocket, "tavlo.pocket", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShell, "tavlo.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "tavlo.settings", QtWarningMsg)
