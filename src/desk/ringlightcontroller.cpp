#include "ringlightcontroller.h"

#include "platform/floatingpanel.h"
#include "platform/overlayscreens.h"
#include "ringlightview.h"

#include <QEvent>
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
        restack();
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
    if (QWindow *native = m_window->windowHandle()) {
        m_screens.passInputThrough(*native);
        keepOffTaskbars(*native);
    }
    m_window->show();
    restack();
}

void RingLightController::stayBelow(QWindow *panel)
{
    if (m_panel)
        m_panel->removeEventFilter(this);
    m_panel = panel;
    if (m_panel)
        m_panel->installEventFilter(this);
    restack();
}

void RingLightController::restack()
{
    if (!m_window || !m_window->isVisible())
        return;
    QWindow *native = m_window->windowHandle();
    if (!native)
        return;
    // Only a panel on screen can be stacked against; without one the light
    // goes back above everything.
    QWindow *panel = m_panel && m_panel->isVisible() && m_panel->isExposed() ? m_panel.data() : nullptr;
    m_screens.stackBelow(*native, panel);
}

bool RingLightController::eventFilter(QObject *watched, QEvent *event)
{
    // The panel's frame exists only once the window manager has shown it,
    // which is when the panel is first drawn.
    if (watched == m_panel && (event->type() == QEvent::Expose || event->type() == QEvent::Hide))
        QMetaObject::invokeMethod(this, &RingLightController::restack, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
