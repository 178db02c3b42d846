#pragma once

#include <algorithm>
#include <cmath>

// What one display makes of the level its displays share (display sync, the
// desktop's brightness keys, a brightness set for every display): the
// shared 0 % and 100 % stand for `low` and `high` percent of the display's
// own range, and the levels between them lie on the line joining the two.
// 0 and 100 leave the shared level as it is.
struct Calibration
{
    int low = 0;
    int high = 100;

    // Both ends within 0 to 100, the high one at least a percent above the
    // low one.
    static Calibration make(int low, int high)
    {
        const int lo = std::clamp(low, 0, 99);
        return {lo, std::clamp(high, lo + 1, 100)};
    }

    bool isDefault() const { return low == 0 && high == 100; }

    // The display's level, 0 to 1, for a shared level from 0 to 1.
    double levelFor(double shared) const
    {
        const double s = std::isnan(shared) ? 0.0 : std::clamp(shared, 0.0, 1.0);
        // Exactly the shared level where the display takes it as it is.
        return isDefault() ? s : (low + (high - low) * s) / 100.0;
    }

    // The shared level a display's level stands for: 0 at or below the low
    // end, 1 at or above the high one.
    double sharedFor(double level) const
    {
        if (std::isnan(level))
            return 0.0;
        if (isDefault())
            return std::clamp(level, 0.0, 1.0);
        return std::clamp((level * 100.0 - low) / double(high - low), 0.0, 1.0);
    }

    bool operator==(const Calibration &) const = default;
};
