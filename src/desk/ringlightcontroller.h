#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class OverlayScreens;
class QWindow;
class RingLightView;

// The ring light: a glowing band around the screen for video calls. Its
// window is built on the first showing and kept, on that screen, for reuse.
class RingLightController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)

public:
    explicit RingLightController(OverlayScreens &screens, QObject *parent = nullptr);
    ~RingLightController() override;

    bool isOn() const { return m_isOn; }
    Q_INVOKABLE void setOn(bool on);

    RingLightView *window() const { return m_window.get(); }
    // The panel the light is switched from: while it is shown, the band
    // lies beneath it, so that every control on it stays in sight.
    void stayBelow(QWindow *panel);

signals:
    void isOnChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void restack();

    OverlayScreens &m_screens;
    bool m_isOn = false;
    std::unique_ptr<RingLightView> m_window;
    bool m_windowComposited = false;
    QPointer<QWindow> m_panel;
};
