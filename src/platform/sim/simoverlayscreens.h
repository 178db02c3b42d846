#pragma once

#include "platform/overlayscreens.h"

// The simulated screen list: tests choose the screens, which one holds the
// focus and whether a compositor runs.
class SimOverlayScreens : public OverlayScreens
{
public:
    std::optional<QRect> mainScreen() override
    {
        if (mainIndex && *mainIndex >= 0 && *mainIndex < screenList.size())
            return screenList.at(*mainIndex);
        return std::nullopt;
    }
    QList<QRect> screens() override { return screenList; }
    bool compositing() override { return compositor; }
    void passInputThrough(QWindow &) override { ++inputPassedThrough; }

    QList<QRect> screenList{QRect(0, 0, 1440, 900)};
    std::optional<int> mainIndex = 0;
    bool compositor = true;
    int inputPassedThrough = 0;
};
