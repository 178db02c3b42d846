// The camera module: cameras through Qt Multimedia (GStreamer, V4L2).
#include "camerabackend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// The camera, its capture session and the frame sink live on a thread of
// their own, so that neither starting nor stopping the camera waits on the
// GUI thread; frames become images there too.
class MultimediaStream : public CameraStream
{
public:
    explicit MultimediaStream(const QCameraDevice &device)
    {
        m_thread.setObjectName(QStringLiteral("com.tavlo.camera"));
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_context, [this, device] {
            m_camera = new QCamera(device, m_context);
            m_capture = new QMediaCaptureSession(m_context);
            m_sink = new QVideoSink(m_context);
            m_capture->setCamera(m_camera);
            m_capture->setVideoSink(m_sink);
            QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_context, [this](const QVideoFrame &frame) {
                if (m_handler)
                    m_handler(frame.toImage());
            }, Qt::DirectConnection);
        }, Qt::BlockingQueuedConnection);
    }

    ~MultimediaStream() override
    {
        QMetaObject::invokeMethod(m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    void setFrameHandler(std::function<void(const QImage &)> handler) override
    {
        QMetaObject::invokeMethod(m_context, [this, handler = std::move(handler)] { m_handler = handler; },
                                  Qt::BlockingQueuedConnection);
    }

    void start() override
    {
        QMetaObject::invokeMethod(m_context, [this] { m_camera->start(); }, Qt::BlockingQueuedConnection);
    }

    void stop() override
    {
        QMetaObject::invokeMethod(m_context, [this] { m_camera->stop(); }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject *m_context;
    // Owned by m_context, on the camera thread.
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_capture = nullptr;
    QVideoSink *m_sink = nullptr;
    std::function<void(const QImage &)> m_handler;
};

class MultimediaBackend : public CameraBackend
{
public:
    std::optional<QByteArray> defaultDevice() override
    {
        // Qt's backend plays a test pattern for a camera that isn't there:
        // decide from the list of inputs before building anything.
        if (QMediaDevices::videoInputs().isEmpty())
            return std::nullopt;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return std::nullopt;
        return device.id();
    }

    std::unique_ptr<CameraStream> openStream(const QByteArray &id) override
    {
        for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
            if (device.id() == id)
                return std::make_unique<MultimediaStream>(device);
        }
        return nullptr;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT CameraBackend *tavloCreateCameraBackend()
{
    return new MultimediaBackend;
}
