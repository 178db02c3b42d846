#include "panelwindow.h"

#include "panelplacement.h"
#include "platform/floatingpanel.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>

// Off unless asked for (QT_LOGGING_RULES="tavlo.bench.info=true"); the
// benchmarks read it.
Q_LOGGING_CATEGORY(lcBench, "tavlo.bench", QtWarningMsg)

namespace {
constexpr int panelWidth = 340;
constexpr int panelHeight = 480;
constexpr int dismissGraceMs = 300;
// GNOME, leaving its overview as the panel opens there, can hand the
// keyboard back to where it was just after the panel took it: so soon after
// opening, the panel asks for the keyboard again rather than close.
constexpr int focusGraceMs = 500;
} // namespace

PanelWindow::PanelWindow(QWindow *parent) : QQuickView(parent)
{
    setTitle(QStringLiteral("Tavlo"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    // Shorter only where a screen has no room for all of it.
    setMinimumSize({panelWidth, minimumPanelHeight});
    setMaximumSize({panelWidth, panelHeight});
    resize(panelWidth, panelHeight);
    setColor(QColor(31, 31, 33));
    setMode(Mode::Popover);
    connect(this, &QWindow::windowStateChanged, this, &PanelWindow::stateChanged);
    connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (m_showing.isValid() && lcBench().isInfoEnabled()) {
            qCInfo(lcBench, "panel visible %.2f ms after the request", m_showing.nsecsElapsed() / 1e6);
            m_showing.invalidate();
        }
    });
}

void PanelWindow::setMode(Mode mode)
{
    m_mode = mode;
    const Qt::WindowFlags wanted = mode == Mode::Popover
                                       ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                             | Qt::NoDropShadowWindowHint
                                       : Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                             | Qt::WindowMinimizeButtonHint;
    // Also called for a window being restored: leave a shown one untouched.
    if (flags() == wanted)
        return;
    // Qt would make the X window anew at its next showing, which drops what
    // was asked of the old one before it: make the new one now.
    if (handle()) {
        performClose();
        destroy();
    }
    setFlags(wanted);
}

void PanelWindow::noteOpenRequest()
{
    m_showing.start();
}

QSize PanelWindow::fullSize()
{
    return {panelWidth, panelHeight};
}

void PanelWindow::showAt(const QRect &place)
{
    if (!m_showing.isValid())
        m_showing.start();
    m_open = true;
    m_shown.start();
    emit willShow();
    if (m_mode == Mode::Popover)
        setGeometry(place);
    else
        resize(place.size());
    if (windowStates() & Qt::WindowMinimized)
        setWindowStates(windowStates() & ~Qt::WindowMinimized);
    // The popover belongs to the tray icon: no task of its own. The window
    // without a tray is found again through the task bar.
    if (m_mode == Mode::Popover)
        keepOffTaskbars(*this);
    show();
    raise();
    requestActivate();
}

void PanelWindow::performClose()
{
    if (!isVisible())
        return;
    if (m_grabbed) {
        setMouseGrabEnabled(false);
        m_grabbed = false;
    }
    hide();
    // A minimized window closed when it was minimized.
    if (m_open) {
        m_open = false;
        emit didClose();
    }
}

void PanelWindow::stateChanged(Qt::WindowState state)
{
    if (state == Qt::WindowMinimized) {
        if (m_open) {
            m_open = false;
            emit didClose();
        }
    } else if (!m_open && isVisible()) {
        emit restored();
    }
}

void PanelWindow::dismiss()
{
    m_dismissed.start();
    performClose();
}

bool PanelWindow::justDismissed() const
{
    return m_dismissed.isValid() && m_dismissed.elapsed() < dismissGraceMs;
}

bool PanelWindow::event(QEvent *event)
{
    if (event->type() == QEvent::FocusOut && m_mode == Mode::Popover && isVisible()) {
        // Another window took the keyboard: the popover is transient.
        const bool handled = QQuickView::event(event);
        if (m_shown.isValid() && m_shown.elapsed() < focusGraceMs)
            requestActivate();
        else
            dismiss();
        return handled;
    }
    return QQuickView::event(event);
}

void PanelWindow::exposeEvent(QExposeEvent *event)
{
    QQuickView::exposeEvent(event);
    // A grab of the pointer brings every click outside the panel here, so a
    // click anywhere else closes it. The tray icon is ours and still gets
    // its own clicks.
    if (m_mode == Mode::Popover && isExposed() && !m_grabbed)
        m_grabbed = setMouseGrabEnabled(true);
}

void PanelWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_mode == Mode::Popover && !QRect(QPoint(), size()).contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QQuickView::mousePressEvent(event);
}

void PanelWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_mode == Mode::Popover && event->key() == Qt::Key_Escape) {
        event->accept();
        performClose();
        return;
    }
    QQuickView::keyPressEvent(event);
}

void PanelWindow::closeEvent(QCloseEvent *event)
{
    // The window's close button hides the panel; Tavlo keeps running and the
    // window is reused.
    event->ignore();
    performClose();
}
