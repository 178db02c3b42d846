#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>

// The boundary to the camera module (tavlo-camera.so), which alone links Qt
// Multimedia and what it pulls in: Tavlo loads it on the first camera check,
// so an idle Tavlo never carries it.
class CameraStream
{
public:
    virtual ~CameraStream() = default;
    // Called on the stream's own thread for every frame while it runs.
    virtual void setFrameHandler(std::function<void(const QImage &)> handler) = 0;
    // Returns once the camera has been told to start.
    virtual void start() = 0;
    // Returns at once.
    virtual void stop() = 0;
};

class CameraBackend
{
public:
    virtual ~CameraBackend() = default;
    virtual std::optional<QByteArray> defaultDevice() = 0;
    // Nothing when no such camera is attached.
    virtual std::unique_ptr<CameraStream> openStream(const QByteArray &device) = 0;
};

using CameraBackendFactory = CameraBackend *(*)();
#define TAVLO_CAMERA_BACKEND_SYMBOL "tavloCreateCameraBackend"
