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
    bool compositing() override { return desktop ? desktop->compositing() : compositor; }
    void passInputThrough(QWindow &window) override
    {
        ++inputPassedThrough;
        if (desktop)
            desktop->passInputThrough(window);
    }

    void stackBelow(QWindow &overlay, QWindow *window) override
    {
        stackedBelow = window;
        ++restacks;
        if (desktop)
            desktop->stackBelow(overlay, window);
    }

    QList<QRect> screenList{QRect(0, 0, 1440, 900)};
    std::optional<int> mainIndex = 0;
    bool compositor = true;
    int inputPassedThrough = 0;
    QWindow *stackedBelow = nullptr; // the last window the overlay was put beneath
    int restacks = 0;
    // The demo lays its ring light over the real desktop: whether that
    // composites, and letting clicks through, are the desktop's business.
    OverlayScreens *desktop = nullptr;
};
