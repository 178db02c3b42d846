#include "qtcamera.h"

#include "videodevices.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>

namespace {

class QtCaptureInput : public CaptureInput
{
public:
    explicit QtCaptureInput(QCameraDevice device) : device(std::move(device)) {}
    QCameraDevice device;
};

// The camera, its capture session and the frame sink live on a thread of
// their own, so that neither starting nor stopping the camera waits on the
// GUI thread; frames are turned into images there too.
class QtCaptureSession : public CaptureSession
{
public:
    QtCaptureSession()
    {
        m_thread.setObjectName(QStringLiteral("com.tavlo.camera"));
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }

    ~QtCaptureSession() override
    {
        QMetaObject::invokeMethod(m_context, [this] {
            delete m_camera;
            delete m_capture;
            delete m_sink;
            delete m_context;
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool canAddInput(const CaptureInput &input) override
    {
        const auto &qtInput = static_cast<const QtCaptureInput &>(input);
        return !m_input && !qtInput.device.isNull();
    }

    void addInput(std::unique_ptr<CaptureInput> input) override
    {
        m_input.reset(static_cast<QtCaptureInput *>(input.release()));
        const QCameraDevice device = m_input->device;
        QMetaObject::invokeMethod(m_context, [this, device] {
            m_camera = new QCamera(device);
            m_capture = new QMediaCaptureSession;
            m_sink = new QVideoSink;
            m_capture->setCamera(m_camera);
            m_capture->setVideoSink(m_sink);
            QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_sink, [this](const QVideoFrame &frame) {
                // One frame on its way to the window at a time; the rest are dropped.
                if (m_frameInFlight.exchange(true))
                    return;
                const QImage image = frame.toImage();
                QMetaObject::invokeMethod(this, [this, image] {
                    m_frameInFlight = false;
                    emit frameReady(image);
                }, Qt::QueuedConnection);
            }, Qt::DirectConnection);
        }, Qt::BlockingQueuedConnection);
    }

    bool isRunning() const override { return m_running; }

    void startRunning() override
    {
        if (!m_input || m_running.exchange(true))
            return;
        QMetaObject::invokeMethod(m_context, [this] { m_camera->start(); }, Qt::BlockingQueuedConnection);
    }

    void stopRunning() override
    {
        if (!m_running.exchange(false))
            return;
        QMetaObject::invokeMethod(m_context, [this] { m_camera->stop(); }, Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    std::unique_ptr<QtCaptureInput> m_input;
    // Owned by the camera thread.
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_capture = nullptr;
    QVideoSink *m_sink = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_frameInFlight{false};
};

} // namespace

QtCamera::QtCamera(QString root) : m_root(std::move(root)) {}

CameraAuthorization QtCamera::authorizationStatus()
{
    // Without any video device nothing is blocked: the check then finds no camera.
    return videoDeviceAccess(m_root) == VideoDeviceAccess::Blocked ? CameraAuthorization::Denied
                                                                     : CameraAuthorization::Authorized;
}

void QtCamera::requestAccess(std::function<void(bool granted)> answer)
{
    answer(authorizationStatus() == CameraAuthorization::Authorized);
}

std::optional<QByteArray> QtCamera::defaultDevice()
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

std::unique_ptr<CaptureInput> QtCamera::createInput(const QByteArray &id)
{
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (device.id() == id)
            return std::make_unique<QtCaptureInput>(device);
    }
    return nullptr;
}

std::shared_ptr<CaptureSession> QtCamera::createSession()
{
    return std::make_shared<QtCaptureSession>();
}
