#pragma once

#include "platform/displayservices.h"

#include <QHash>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class OverlayScreens;
class QWidget;

// Software brightness where gamma ramps don't reach the screen (a Wayland
// session, whose XWayland ramps go nowhere): a black, click-through sheet on
// top of the display, opaque by 1 - level. The sheets are plain windows of
// this process, so nothing stays dimmed once it ends. Listing the screens is
// left to the wrapped service.
class OverlayDimming : public ScreenService
{
public:
    // frameOf: a display's full rectangle on the desktop, none when unknown.
    OverlayDimming(ScreenService &screens, OverlayScreens &overlays,
                   std::function<std::optional<QRect>(uint32_t)> frameOf);
    ~OverlayDimming() override;

    QList<Screen> screens() override { return m_screens.screens(); }
    int screenCount() override { return m_screens.screenCount(); }
    bool isBuiltin(uint32_t display) override { return m_screens.isBuiltin(display); }
    // Only the ramp's top matters: a ramp from 0 to max looks like black laid
    // over the picture at 1 - max.
    int32_t setTransferByFormula(uint32_t display, float min, float max, float gamma) override;
    void restoreTransfers() override;

    // How opaque the sheet is for a ramp topping out at `max`.
    static double opacityFor(float max);
    // The display's sheet, if one was ever needed.
    QWidget *overlay(uint32_t display) const;

private:
    ScreenService &m_screens;
    OverlayScreens &m_overlays;
    std::function<std::optional<QRect>(uint32_t)> m_frameOf;
    QHash<uint32_t, QWidget *> m_sheets;
};
