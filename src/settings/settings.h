#pragma once

#include "displays/calibration.h"

#include <QHash>
#include <QSet>
#include <QString>

// What lasts of the user's setup from one run to the next. What a start must
// not take up again (a manual keep-awake, a blackout, display sync, a
// running speaker sync) is not here.
struct Settings
{
    // The automatic keep-awake's triggers and the applications it watches.
    bool awakeWithDisplay = false;
    bool awakeOnPower = false;
    bool awakeWithApps = false;
    QSet<QString> watchedApps;
    // Each display's calibration, by the identity of its monitor.
    QHash<QString, Calibration> calibrations;
    // The speakers chosen for a speaker sync, by their UIDs.
    QSet<QString> syncSpeakers;

    bool operator==(const Settings &) const = default;
};
