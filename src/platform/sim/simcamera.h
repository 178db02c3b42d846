#pragma once

#include "platform/camera.h"

#include <QSemaphore>
#include <QStringList>
#include <atomic>

// The simulated camera: present or absent, a permission that tests set or
// answer from another thread, an input that can fail or be refused, and a
// picture whose left half is red and right half blue.
class SimCamera : public CameraService
{
public:
    CameraAuthorization authorizationStatus() override { return status; }
    void requestAccess(std::function<void(bool granted)> answer) override;
    std::optional<QByteArray> defaultDevice() override;
    std::unique_ptr<CaptureInput> createInput(const QByteArray &device) override;
    std::shared_ptr<CaptureSession> createSession() override;

    // Answers the pending request from a thread of its own, as the system does.
    void answerRequest(bool granted);
    int sessionStarts() const { return m_starts; }
    int sessionStops() const { return m_stops; }
    bool running() const;
    QImage frame() const;

    CameraAuthorization status = CameraAuthorization::Authorized;
    bool present = true;
    bool inputFails = false;
    bool refusesInput = false;
    // Null for the red and blue picture, drawn for each start: an idle demo
    // holds no frame.
    QImage picture;
    int requests = 0;
    // While set, a starting session waits until startGate is released.
    bool holdStart = false;
    QSemaphore startGate;
    std::atomic<bool> startHeld{false}; // a start is waiting at the gate
    int sessionsCreated = 0;

private:
    friend class SimCaptureSession;
    std::function<void(bool)> m_pending;
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
    std::weak_ptr<CaptureSession> m_session;
};
