#pragma once

#include "platform/camera.h"

#include <QString>

// Cameras through Qt Multimedia (GStreamer, V4L2). Permission is access to
// the video device nodes under root: there is no prompt to ask.
class QtCamera : public CameraService
{
public:
    explicit QtCamera(QString root = QStringLiteral("/"));

    CameraAuthorization authorizationStatus() override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    std::optional<QByteArray> defaultDevice() override;
    std::unique_ptr<CaptureInput> createInput(const QByteArray &device) override;
    std::shared_ptr<CaptureSession> createSession() override;

private:
    QString m_root;
};
