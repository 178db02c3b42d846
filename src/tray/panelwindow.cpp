#include "panelwindow.h"

#include "panelplacement.h"
#include "panelshadow.h"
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
constexpr int floatingRadius = 12;
const QColor panelColor(31, 31, 33);
// GNOME, leaving its overview as the panel opens there, hands the keyboard
// back to the window it had, without telling the panel when the panel
// never had it. So soon after opening, the panel takes the keyboard back
// rather than close.
constexpr int keyboardClaimMs = 500;
} // namespace

PanelWindow::PanelWindow(QWindow *parent) : QQuickView(parent)
{
    setTitle(QStringLiteral("Tavlo"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    // A window with an alpha channel from the start, so that it can float
    // without being made anew; opaque while it doesn't.
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    m_shadow = new PanelShadow(contentItem());
    m_shadow->setZ(-1);
    m_shadow->setVisible(false);
    setColor(panelColor);
    setFloating(false);
    resize(panelWidth, panelHeight);
    setMode(Mode::Popover);
    connect(this, &QQuickView::statusChanged, this, &PanelWindow::placeContent);
    // The X server's word, not Qt's: a panel hidden with the keyboard still
    // counts as active for Qt when it opens again without it.
    m_claimFocus.setInterval(100);
    connect(&m_claimFocus, &QTimer::timeout, this, [this] {
        if (!isVisible() || m_shown.elapsed() > keyboardClaimMs)
            m_claimFocus.stop();
        else if (isExposed() && !hasKeyboardFocus(*this))
            takeKeyboardFocus(*this);
    });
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
    // Qt would make a hidden X window anew at its next showing, which drops
    // what was asked of the old one before it: make the new one now. A shown
    // one (the tray came while the panel was open) changes in place.
    if (handle() && !isVisible())
        destroy();
    setFlags(wanted);
}

void PanelWindow::setFloating(bool floating)
{
    m_floating = floating;
    const QMargins m = shadowMargins();
    const QSize around(m.left() + m.right(), m.top() + m.bottom());
    // Shorter only where a screen has no room for all of it.
    setMinimumSize(QSize(panelWidth, minimumPanelHeight) + around);
    setMaximumSize(QSize(panelWidth, panelHeight) + around);
    setColor(floating ? QColor(Qt::transparent) : panelColor);
    m_shadow->setVisible(floating);
    placeContent();
    emit shapeChanged();
}

int PanelWindow::cornerRadius() const
{
    return m_floating ? floatingRadius : 0;
}

QMargins PanelWindow::shadowMargins() const
{
    // The blur reaches about its own size past the shape, which lies a
    // little lower than the panel.
    constexpr int side = PanelShadow::blur + 4;
    return m_floating ? QMargins(side, side - PanelShadow::drop, side, side + PanelShadow::drop) : QMargins();
}

void PanelWindow::placeContent()
{
    const QRectF panel = QRectF(QPointF(), size()).marginsRemoved(shadowMargins());
    if (QQuickItem *root = rootObject()) {
        root->setPosition(panel.topLeft());
        root->setSize(panel.size());
    }
    m_shadow->setSize(size());
    m_shadow->setPanel(panel, cornerRadius());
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
    m_onScreen = false;
    emit willShow();
    if (m_mode == Mode::Popover)
        setGeometry(place.marginsAdded(shadowMargins()));
    else
        resize(place.size());
    if (windowStates() & Qt::WindowMinimized)
        setWindowStates(windowStates() & ~Qt::WindowMinimized);
    // The popover belongs to the tray icon: no task of its own. The window
    // without a tray is found again through the task bar.
    if (m_mode == Mode::Popover) {
        keepOffTaskbars(*this);
        setShadowMargins(*this, shadowMargins());
    }
    show();
    raise();
    requestActivate();
    if (m_mode == Mode::Popover)
        m_claimFocus.start();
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
        if (!m_shown.isValid() || m_shown.elapsed() >= keyboardClaimMs)
            dismiss();
        else if (isExposed())
            takeKeyboardFocus(*this);
        return handled;
    }
    return QQuickView::event(event);
}

void PanelWindow::exposeEvent(QExposeEvent *event)
{
    QQuickView::exposeEvent(event);
    if (isExposed() && !m_onScreen) {
        m_onScreen = true;
        m_shown.start();
    }
    // A grab of the pointer brings every click outside the panel here, so a
    // click anywhere else closes it. The tray icon is ours and still gets
    // its own clicks.
    if (m_mode == Mode::Popover && isExposed() && !m_grabbed)
        m_grabbed = setMouseGrabEnabled(true);
}

void PanelWindow::resizeEvent(QResizeEvent *event)
{
    // The view makes its root as large as the window; the panel is smaller
    // by the shadow's margins.
    QQuickView::resizeEvent(event);
    placeContent();
}

void PanelWindow::mousePressEvent(QMouseEvent *event)
{
    // A click on the shadow is a click outside the panel.
    const QRect panel = QRect(QPoint(), size()).marginsRemoved(shadowMargins());
    if (m_mode == Mode::Popover && !panel.contains(event->position().toPoint())) {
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
