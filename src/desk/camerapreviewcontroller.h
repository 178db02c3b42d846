#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class Alerts;
class CameraService;
class CaptureSession;
class PreviewView;
class QWidget;
class Workspace;
struct PlatformTexts;

// The camera check: a small window with the default camera's live picture,
// mirrored. Its window and session are built on the first successful
// opening and reused; the camera runs exactly while the window is open.
class CameraPreviewController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")

public:
    CameraPreviewController(CameraService &camera, Alerts &alerts, Workspace &workspace, const PlatformTexts &texts,
                            QObject *parent = nullptr);
    ~CameraPreviewController() override;

    Q_INVOKABLE void present();

    QWidget *window() const { return m_window.get(); }
    PreviewView *preview() const { return m_previewLayer; }
    CaptureSession *session() const { return m_session.get(); }

private:
    void showWindow();
    void startSession();
    void showDenied();
    void windowWillClose();
    void sessionStarted();

    CameraService &m_camera;
    Alerts &m_alerts;
    Workspace &m_workspace;
    const PlatformTexts &m_texts;
    std::unique_ptr<QWidget> m_window;
    std::shared_ptr<CaptureSession> m_session;
    PreviewView *m_previewLayer = nullptr; // owned by the window
    bool m_starting = false;
};
