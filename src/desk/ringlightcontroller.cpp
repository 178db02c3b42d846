#include "ringlightcontroller.h"

#include "platform/overlayscreens.h"
#include "ringlightview.h"

#include <QWindow>

RingLightController::RingLightController(OverlayScreens &screens, QObject *parent)
    : QObject(parent), m_screens(screens)
{
}

RingLightController::~RingLightController() = default;

void RingLightController::setOn(bool on)
{
    if (on == m_isOn)
        return;
    m_isOn = on;
    emit isOnChanged();
    if (on)
        show();
    else if (m_window)
        m_window->hide();
}

void RingLightController::show()
{
    // A compositor that started or quit since the window was built changes
    // what transparent pixels show: build it afresh for what runs now.
    const bool compositing = m_screens.compositing();
    if (m_window && m_windowComposited != compositing)
        m_window.reset();
    if (m_window) {
        m_window->show();
        m_window->raise();
        return;
    }
    std::optional<QRect> frame = m_screens.mainScreen();
    if (!frame) {
        const QList<QRect> all = m_screens.screens();
        if (all.isEmpty())
            return; // nothing to light; the next switch on tries again
        frame = all.first();
    }
    m_window = std::make_unique<RingLightView>(*frame, compositing);
    m_windowComposited = compositing;
    m_window->winId(); // the native window must exist to be shaped
    if (QWindow *native = m_window->windowHandle())
        m_screens.passInputThrough(*native);
    m_window->show();
    m_window->raise();
}
