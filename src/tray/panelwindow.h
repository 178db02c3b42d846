#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QQuickView>
#include <QTimer>

class PanelShadow;

// The window that carries the panel. Under a tray icon it is a popover:
// frameless, without a taskbar entry, closed by a click outside, by losing
// focus or by Escape; where a compositor runs it floats, rounded and with a
// soft shadow. Without a tray it is a small ordinary window.
class PanelWindow : public QQuickView
{
    Q_OBJECT
    // How round the panel's corners are drawn; 0 for a square panel.
    Q_PROPERTY(int cornerRadius READ cornerRadius NOTIFY shapeChanged)
public:
    enum class Mode { Popover, Window };

    explicit PanelWindow(QWindow *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // The popover drawn floating: rounded corners, an outline and a shadow
    // in margins of the window around the panel. Only a compositor blends
    // the shadow with what lies beneath (elsewhere it would show black), so
    // without one the panel stays square and fills its window.
    void setFloating(bool floating);
    int cornerRadius() const;
    // The window's margins around the panel: the room of its shadow.
    QMargins shadowMargins() const;
    // How far a floating panel keeps from the edge of the screen's free
    // area, and so from the desktop's bar.
    static constexpr int floatingGap = 6;
    // A minimized window counts as closed: a second start brings it back,
    // and nothing runs for it meanwhile.
    bool isShown() const { return isVisible() && !(windowStates() & Qt::WindowMinimized); }

    // Marks the moment the user asked for the panel; the benchmarks time the
    // first frame from here.
    void noteOpenRequest();
    // The panel's size where the screen has room for it.
    static QSize fullSize();
    // Shows the panel at place, its own rectangle (the window around it is
    // larger by the shadow's margins).
    void showAt(const QRect &place);
    void performClose();
    // True for a moment after the popover closed itself because the pointer
    // or the focus went elsewhere, so that the click on the tray icon that
    // caused it does not reopen it.
    bool justDismissed() const;

signals:
    void willShow();
    void didClose();
    // The window manager brought the minimized window back.
    void restored();
    void shapeChanged();

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void dismiss();
    void stateChanged(Qt::WindowState state);
    // Lays the content and the shadow out in the window.
    void placeContent();

    Mode m_mode = Mode::Popover;
    bool m_floating = false;
    PanelShadow *m_shadow;
    bool m_open = false; // between willShow and didClose
    bool m_grabbed = false;
    QElapsedTimer m_dismissed;
    QElapsedTimer m_showing;
    // Since the panel last came on screen: a loaded desktop may take a
    // while to map it after showAt.
    QElapsedTimer m_shown;
    bool m_onScreen = false;
    QTimer m_claimFocus;
};
