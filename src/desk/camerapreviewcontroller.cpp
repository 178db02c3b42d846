/*
 * Shows a live camera picture in a small window once camera permission is settled. present() asks
 * for access, shows the blocked alert, or goes on to showWindow(). The first successful
 * showWindow() builds the input, the session, a CameraWindow and a PreviewView and keeps them;
 * later calls only bring the window forward and start the session again. startSession() runs
 * startRunning() on a pool thread and reports back to the GUI thread through sessionStarted(), and
 * m_starting keeps two starts from overlapping. Closing the window stops the session through the
 * close callback, and sessionStarted() stops it too if the window closed while the camera was
 * starting.
 */
#include "camerapreviewcontroller.h"

#include "platform/alerts.h"
#include "platform/camera.h"
#include "platform/platformtexts.h"
#include "platform/workspace.h"
#include "previewview.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A top-level window with only a title and a close button. Each close calls the callback before it
// is accepted, so the controller hears every close the user makes.
class CameraWindow : public QWidget
{
public:
    explicit CameraWindow(std::function<void()> willClose)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
          m_willClose(std::move(willClose))
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_willClose();
        event->accept();
    }

private:
    std::function<void()> m_willClose;
};

} // namespace

CameraPreviewController::CameraPreviewController(CameraService &camera, Alerts &alerts, Workspace &workspace,
                                                 const PlatformTexts &texts, QObject *parent)
    : QObject(parent), m_camera(camera), m_alerts(alerts), m_workspace(workspace), m_texts(texts)
{
}

CameraPreviewController::~CameraPreviewController()
{
    // The window goes with m_window, but a session left running would not stop on its own.
    if (m_session)
        m_session->stopRunning();
}

void CameraPreviewController::present()
{
    switch (m_camera.authorizationStatus()) {
    case CameraAuthorization::NotDetermined: {
        // The callback may outlive the controller; the QPointer lets the queued lambda see that.
        QPointer<CameraPreviewController> self(this);
        m_camera.requestAccess([self](bool granted) {
            // The answer comes on any thread; decide on the GUI thread.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, granted] {
                if (!self)
                    return;
                if (granted)
                    self->showWindow();
                else
                    self->showDenied();
            }, Qt::QueuedConnection);
        });
        break;
    }
    case CameraAuthorization::Authorized:
        showWindow();
        break;
    // Both blocked states lead to the same alert, which offers the system settings.
    case CameraAuthorization::Restricted:
    case CameraAuthorization::Denied:
        showDenied();
        break;
    }
}

void CameraPreviewController::showWindow()
{
    // A window built earlier is brought forward, and its session is started again because closing
    // the window stopped it.
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        startSession();
        return;
    }

    // No default device and a device that yields no input both end in the same alert, and nothing
    // is built.
    const std::optional<QByteArray> device = m_camera.defaultDevice();
    std::unique_ptr<CaptureInput> input = device ? m_camera.createInput(*device) : nullptr;
    if (!input) {
        m_alerts.runModal({QStringLiteral("No camera found."), QStringLiteral("Connect a camera and try again."), {}});
        return;
    }
    std::shared_ptr<CaptureSession> session = m_camera.createSession();
    // Failure here returns before any window exists, so nothing is kept half built and the next
    // present() tries from the start.
    if (!session || !session->canAddInput(*input)) {
        m_alerts.runModal({QStringLiteral("Camera unavailable."), QStringLiteral("The camera couldn't be opened."), {}});
        return;
    }
    session->addInput(std::move(input));

    auto window = std::make_unique<CameraWindow>([this] { windowWillClose(); });
    window->setObjectName(QStringLiteral("cameraCheck"));
    window->setWindowTitle(QStringLiteral("Camera Check"));
    window->setFixedSize(360, 270);
    auto *preview = new PreviewView(window.get());
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview);
    // Frames are queued onto the preview's thread. The connection ends when either object is
    // destroyed.
    connect(session.get(), &CaptureSession::frameReady, preview, &PreviewView::showFrame, Qt::QueuedConnection);

    // The window is centred on the screen under the cursor, else on the primary screen; with no
    // screen at all it keeps its default place.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();

    // The members are set only after every step has succeeded, and before startSession(), which
    // reads m_session.
    m_session = std::move(session);
    m_previewLayer = preview;
    m_window = std::move(window);
    startSession();
}

void CameraPreviewController::startSession()
{
    // A start already in flight is not repeated: m_starting stays true until sessionStarted() runs
    // on the GUI thread.
    if (!m_session || m_session->isRunning() || m_starting)
        return;
    m_starting = true;
    QPointer<CameraPreviewController> self(this);
    // The lambda holds its own shared_ptr to the session, so the session stays alive while
    // startRunning() blocks, even if the controller is destroyed.
    QThreadPool::globalInstance()->start([session = m_session, self] {
        session->startRunning();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (self)
                self->sessionStarted();
        }, Qt::QueuedConnection);
    });
}

void CameraPreviewController::sessionStarted()
{
    m_starting = false;
    // Closed while the camera was starting: it must not run on unseen.
    if (!m_window || !m_window->isVisible()) {
        m_session->stopRunning();
        return;
    }
    // Closed and opened again while it started: the close stopped it.
    if (!m_session->isRunning()) {
        startSession();
        return;
    }
    // The picture is flipped only once the first start has finished.
    if (m_previewLayer)
        m_previewLayer->setMirrored(true);
}

void CameraPreviewController::windowWillClose()
{
    if (m_session)
        m_session->stopRunning();
}

void CameraPreviewController::showDenied()
{
    // Index 0 is "Open Settings"; Cancel and any other answer do nothing.
    const int chosen = m_alerts.runModal({QStringLiteral("Camera access is blocked."), m_texts.cameraInstruction,
                                          {QStringLiteral("Open Settings"), QStringLiteral("Cancel")}});
    if (chosen == 0)
        m_workspace.open(QUrl(m_texts.cameraSettingsLink));
}
