#include "unlockpanel.h"

#include "platform/floatingpanel.h"
#include "common/palette.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

namespace {

// The panel's frames are laid out from the bottom edge up; Qt counts from the top.
QRect fromBottom(int x, int y, int width, int height, int panelHeight)
{
    return QRect(x, panelHeight - y - height, width, height);
}

} // namespace

UnlockPanel::UnlockPanel(int autoUnlockSeconds, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowDoesNotAcceptFocus)
{
    constexpr int w = 320;
    constexpr int h = 150;
    setObjectName(QStringLiteral("keyboardLockPanel"));
    setWindowTitle(QStringLiteral("Keyboard Lock"));
    setFixedSize(w, h);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    // Dark like the panel it comes from, whatever the desktop's theme.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(31, 31, 33));
    dark.setColor(QPalette::WindowText, Palette::white);
    dark.setColor(QPalette::Button, QColor(58, 58, 60));
    dark.setColor(QPalette::ButtonText, Palette::white);
    dark.setColor(QPalette::Light, QColor(78, 78, 80));
    dark.setColor(QPalette::Midlight, QColor(68, 68, 70));
    dark.setColor(QPalette::Mid, QColor(48, 48, 50));
    dark.setColor(QPalette::Dark, QColor(24, 24, 26));
    dark.setColor(QPalette::Shadow, Qt::black);
    setPalette(dark);
    setAutoFillBackground(true);

    m_heading = new QLabel(QStringLiteral("Keyboard locked — safe to clean"), this);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(14);
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setGeometry(fromBottom(16, 104, 288, 20, h));

    m_detail = new QLabel(QStringLiteral("All key presses are ignored. Mouse still works.\nAuto-unlocks in ")
                              + QString::number(autoUnlockSeconds / 60) + QStringLiteral(" min."),
                          this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setTextFormat(Qt::PlainText);
    QFont detailFont = m_detail->font();
    detailFont.setPixelSize(11);
    detailFont.setWeight(QFont::Normal);
    m_detail->setFont(detailFont);
    QPalette secondary = m_detail->palette();
    QColor text = secondary.color(QPalette::WindowText);
    text.setAlphaF(0.55);
    secondary.setColor(QPalette::WindowText, text);
    m_detail->setPalette(secondary);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setGeometry(fromBottom(16, 66, 288, 34, h));

    m_button = new QPushButton(QStringLiteral("Unlock Keyboard"), this);
    m_button->setObjectName(QStringLiteral("unlockButton"));
    // A style that draws with the palette above; some desktop themes don't.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        fusion->setParent(m_button);
        m_button->setStyle(fusion);
    }
    // No key may trigger it (none could reach it anyway).
    m_button->setAutoDefault(false);
    m_button->setDefault(false);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setGeometry(fromBottom(16, 16, 288, 34, h));
    connect(m_button, &QPushButton::clicked, this, &UnlockPanel::unlockPressed);
}

void UnlockPanel::center()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void UnlockPanel::orderFrontRegardless()
{
    // Minimised during an earlier lock, it would stay so when shown again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    winId();
    QWindow *native = windowHandle();
    if (native)
        keepPanelFloating(*native);
    show();
    // Asked again of the window manager once it has the window: one that
    // took the window back from a minimised state may keep its old desktop.
    if (native)
        keepPanelFloating(*native);
    raise();
}

void UnlockPanel::closeEvent(QCloseEvent *event)
{
    // The window manager's close would leave the keyboard locked with no way back.
    event->ignore();
}
