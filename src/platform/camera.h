#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

enum class CameraAuthorization { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// What a session reads from: one camera, opened.
class CaptureInput
{
public:
    virtual ~CaptureInput() = default;
};

// Feeds the camera's picture, one frame at a time, while it runs.
class CaptureSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool canAddInput(const CaptureInput &input) = 0;
    virtual void addInput(std::unique_ptr<CaptureInput> input) = 0;
    // Safe from any thread.
    virtual bool isRunning() const = 0;
    // Returns once the camera runs; called off the GUI thread since it may wait.
    virtual void startRunning() = 0;
    // Returns at once; the camera stops soon after.
    virtual void stopRunning() = 0;

signals:
    // Emitted on any thread; receivers take it queued.
    void frameReady(const QImage &frame);
};

class CameraService
{
public:
    virtual ~CameraService() = default;
    virtual CameraAuthorization authorizationStatus() = 0;
    // Asks the user; the answer arrives later, on any thread.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
    // The default camera among the video inputs, or nothing when there is none.
    virtual std::optional<QByteArray> defaultDevice() = 0;
    // Nothing when the camera can't be opened.
    virtual std::unique_ptr<CaptureInput> createInput(const QByteArray &device) = 0;
    virtual std::shared_ptr<CaptureSession> createSession() = 0;
};
