#pragma once

#include <QElapsedTimer>
#include <QQuickView>

// The window that carries the panel. Under a tray icon it is a popover:
// frameless, without a taskbar entry, closed by a click outside, by losing
// focus or by Escape. Without a tray it is a small ordinary window.
class PanelWindow : public QQuickView
{
    Q_OBJECT
public:
    enum class Mode { Popover, Window };

    explicit PanelWindow(QWindow *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    // A minimized window counts as closed: a second start brings it back,
    // and nothing runs for it meanwhile.
    bool isShown() const { return isVisible() && !(windowStates() & Qt::WindowMinimized); }

    // Marks the moment the user asked for the panel; the benchmarks time the
    // first frame from here.
    void noteOpenRequest();
    // The panel's size where the screen has room for it.
    static QSize fullSize();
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

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void dismiss();
    void stateChanged(Qt::WindowState state);

    Mode m_mode = Mode::Popover;
    bool m_open = false; // between willShow and didClose
    bool m_grabbed = false;
    QElapsedTimer m_dismissed;
    QElapsedTimer m_showing;
    QElapsedTimer m_shown; // since the last showAt
};
