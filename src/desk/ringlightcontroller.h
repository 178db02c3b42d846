#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class OverlayScreens;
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

signals:
    void isOnChanged();

private:
    void show();

    OverlayScreens &m_screens;
    bool m_isOn = false;
    std::unique_ptr<RingLightView> m_window;
    bool m_windowComposited = false;
};
