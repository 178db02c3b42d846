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
    m_window = std::make_unique<RingLightView>(*frame, m_screens.compositing());
    m_window->winId(); // the native window must exist to be shaped
    if (QWindow *native = m_window->windowHandle())
        m_screens.passInputThrough(*native);
    m_window->show();
    m_window->raise();
}
