/*
 * Hands out capture inputs, each wrapping a stream opened by a camera backend module that is
 * resolved on first use. It also creates sessions that take one input's stream and forward its
 * frames as frameReady on the session's thread. Authorization comes from whether some video device
 * node under the root opens. A session needs its input through addInput before startRunning does
 * anything.
 */
#include "qtcamera.h"

#include "camerabackend.h"
#include "modules.h"
#include "videodevices.h"

#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcCamera, "tavlo.camera", QtWarningMsg)

namespace {

// Holds the stream only until a session's addInput moves it out, which leaves it empty.
class QtCaptureInput : public CaptureInput
{
public:
    explicit QtCaptureInput(std::unique_ptr<CameraStream> stream) : stream(std::move(stream)) {}
    std::unique_ptr<CameraStream> stream;
};

class QtCaptureSession : public CaptureSession
{
public:
    ~QtCaptureSession() override
    {
        // Drops the handler that captures this before the session goes away.
        if (m_stream)
            m_stream->setFrameHandler({});
    }

    bool canAddInput(const CaptureInput &input) override
    {
        // Accepts only the first input, and only one whose stream has not already been moved into
        // another session.
        return !m_stream && static_cast<const QtCaptureInput &>(input).stream;
    }

    void addInput(std::unique_ptr<CaptureInput> input) override
    {
        // Relies on canAddInput having passed: the cast assumes a QtCaptureInput and the stream
        // must be non-null.
        m_stream = std::move(static_cast<QtCaptureInput &>(*input).stream);
        m_stream->setFrameHandler([this](const QImage &image) {
            // One frame on its way to the window at a time; the rest are dropped.
            if (m_frameInFlight.exchange(true))
                return;
            // Queued to the session's thread, where the flag is cleared. If three frames arrive
            // before the event loop runs, only the first is emitted.
            QMetaObject::invokeMethod(this, [this, image] {
                m_frameInFlight = false;
                emit frameReady(image);
            }, Qt::QueuedConnection);
        });
    }

    bool isRunning() const override { return m_running; }

    void startRunning() override
    {
        // The exchange makes repeated starts call start once, until stopRunning resets the flag.
        if (m_stream && !m_running.exchange(true))
            m_stream->start();
    }

    void stopRunning() override
    {
        // Always sent: a start that raced ahead of an earlier stop must still
        // meet one behind it on the camera's thread. Stopping twice is harmless.
        m_running = false;
        if (m_stream)
            m_stream->stop();
    }

private:
    std::unique_ptr<CameraStream> m_stream;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_frameInFlight{false};
};

} // namespace

QtCamera::QtCamera(QString root, QStringList moduleFolders)
    : m_root(std::move(root)), m_moduleFolders(std::move(moduleFolders))
{
}

QtCamera::~QtCamera() = default;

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
    CameraBackend *cameras = backend();
    return cameras ? cameras->defaultDevice() : std::nullopt;
}

std::unique_ptr<CaptureInput> QtCamera::createInput(const QByteArray &device)
{
    CameraBackend *cameras = backend();
    std::unique_ptr<CameraStream> stream = cameras ? cameras->openStream(device) : nullptr;
    if (!stream)
        return nullptr;
    return std::make_unique<QtCaptureInput>(std::move(stream));
}

std::shared_ptr<CaptureSession> QtCamera::createSession()
{
    return std::make_shared<QtCaptureSession>();
}

CameraBackend *QtCamera::backend()
{
    // The load is tried once; after a failure later calls return nullptr without searching or
    // warning again.
    if (m_loadTried)
        return m_backend.get();
    m_loadTried = true;
    const QStringList folders = m_moduleFolders.isEmpty() ? Modules::folders() : m_moduleFolders;
    if (auto create = reinterpret_cast<CameraBackendFactory>(
            Modules::resolve(QStringLiteral("tavlo-camera"), TAVLO_CAMERA_BACKEND_SYMBOL, folders))) {
        // m_backend takes ownership of what the factory returns.
        m_backend.reset(create());
        return m_backend.get();
    }
    qCWarning(lcCamera) << "the camera module tavlo-camera.so was not found in" << folders;
    return nullptr;
}
