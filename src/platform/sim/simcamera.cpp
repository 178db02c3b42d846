/*
 * Simulates a camera and its capture sessions, which tests drive through public fields and
 * counters. A session starts only after an input has been added. It can be held at start until the
 * test releases startGate, and it emits one frame on each start. The camera keeps only a weak
 * pointer to the latest session, so running() reflects a session only while someone still owns it.
 */
#include "simcamera.h"

#include <QPainter>
#include <thread>

class SimCaptureInput : public CaptureInput
{
};

class SimCaptureSession : public CaptureSession
{
public:
    explicit SimCaptureSession(SimCamera *camera) : m_camera(camera) {}

    bool canAddInput(const CaptureInput &) override { return !m_camera->refusesInput; }
    void addInput(std::unique_ptr<CaptureInput> input) override { m_input = std::move(input); }
    bool isRunning() const override { return m_running; }
    void startRunning() override
    {
        // exchange() returns the previous state, so a second start while running, or a stop while
        // stopped, changes no counter.
        if (!m_input || m_running.exchange(true))
            return;
        // startHeld lets the test see that the start is now waiting on startGate.
        if (m_camera->holdStart) {
            m_camera->startHeld = true;
            m_camera->startGate.acquire();
            m_camera->startHeld = false;
        }
        ++m_camera->m_starts;
        emit frameReady(m_camera->frame());
    }
    void stopRunning() override
    {
        if (m_running.exchange(false))
            ++m_camera->m_stops;
    }

private:
    SimCamera *m_camera;
    std::unique_ptr<CaptureInput> m_input;
    std::atomic<bool> m_running{false};
};

QImage SimCamera::frame() const
{
    if (!picture.isNull())
        return picture;
    // Without a test picture, the frame is 640 by 480, with the left half red and the right half
    // blue.
    QImage drawn(640, 480, QImage::Format_RGB32);
    QPainter p(&drawn);
    p.fillRect(0, 0, 320, 480, Qt::red);
    p.fillRect(320, 0, 320, 480, Qt::blue);
    return drawn;
}

void SimCamera::requestAccess(std::function<void(bool granted)> answer)
{
    ++requests;
    // Each request is counted, but only the latest callback is kept.
    m_pending = std::move(answer);
}

void SimCamera::answerRequest(bool granted)
{
    if (!m_pending)
        return;
    // status changes before the callback runs. The callback runs on a separate thread, and
    // answerRequest waits for it before returning.
    status = granted ? CameraAuthorization::Authorized : CameraAuthorization::Denied;
    std::thread([answer = std::move(m_pending), granted] { answer(granted); }).join();
    m_pending = nullptr;
}

std::optional<QByteArray> SimCamera::defaultDevice()
{
    if (!present)
        return std::nullopt;
    return QByteArrayLiteral("sim-facetime-hd");
}

std::unique_ptr<CaptureInput> SimCamera::createInput(const QByteArray &)
{
    if (!present || inputFails)
        return nullptr;
    return std::make_unique<SimCaptureInput>();
}

std::shared_ptr<CaptureSession> SimCamera::createSession()
{
    ++sessionsCreated;
    auto session = std::make_shared<SimCaptureSession>(this);
    m_session = session;
    return session;
}

bool SimCamera::running() const
{
    const std::shared_ptr<CaptureSession> session = m_session.lock();
    return session && session->isRunning();
}
