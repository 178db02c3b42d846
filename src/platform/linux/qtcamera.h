#pragma once

#include "platform/camera.h"

#include <QString>

class CameraBackend;

// Cameras through Qt Multimedia, in the camera module loaded on first use.
// Permission is access to the video device nodes under root: there is no
// prompt to ask.
class QtCamera : public CameraService
{
public:
    // moduleFolders: where to look for tavlo-camera.so; empty for next to
    // the program, one folder up and the installed module folder.
    explicit QtCamera(QString root = QStringLiteral("/"), QStringList moduleFolders = {});
    ~QtCamera() override;

    CameraAuthorization authorizationStatus() override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    std::optional<QByteArray> defaultDevice() override;
    std::unique_ptr<CaptureInput> createInput(const QByteArray &device) override;
    std::shared_ptr<CaptureSession> createSession() override;

private:
    CameraBackend *backend();

    QString m_root;
    QStringList m_moduleFolders;
    std::unique_ptr<CameraBackend> m_backend;
    bool m_loadTried = false;
};
