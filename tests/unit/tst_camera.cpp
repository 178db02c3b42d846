#include "desk/camerapreviewcontroller.h"
#include "desk/previewview.h"
#include "platform/linux/qtcamera.h"
#include "platform/sim/simmachine.h"
#include "support/mactexts.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

class TestCamera : public QObject
{
    Q_OBJECT
private slots:
    void states_data();
    void states();
    void deniedOffersSettings_data();
    void deniedOffersSettings();
    void firstUseAsks_data();
    void firstUseAsks();
    void closingStopsAndReopeningReuses();
    void presentWhileOpenStartsNothingNew();
    void closedWhileStarting_data();
    void closedWhileStarting();
    void pictureIsMirrored();
    void pictureFillsTheWindow();
    void cameraAttachedLater();
    void linuxPermissionFromDeviceNodes();
};

namespace {

struct Fixture
{
    Fixture() { machine.platformTexts = macTexts(); }
    // A camera start still on the pool holds a session that counts its
    // starts in this machine's camera: it must be done before the machine
    // goes (a late one counted in the next test's machine, which may take
    // the same address).
    ~Fixture() { QThreadPool::globalInstance()->waitForDone(); }
    SimMachine machine;
    CameraPreviewController camera{machine.camera(), machine.alerts(), machine.workspace(), machine.texts()};
};

} // namespace

void TestCamera::states_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("inputFails");
    QTest::addColumn<bool>("refuses");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");
    const int authorized = int(CameraAuthorization::Authorized);
    const QString blocked = QStringLiteral("Turn on Tavlo under System Settings › Privacy & Security › Camera, then try again.");
    QTest::newRow("granted") << authorized << true << false << false << QString() << QString();
    QTest::newRow("absent") << authorized << false << false << false << "No camera found."
                            << "Connect a camera and try again.";
    QTest::newRow("input can't be created") << authorized << true << true << false << "No camera found."
                                            << "Connect a camera and try again.";
    QTest::newRow("session refuses the input") << authorized << true << false << true << "Camera unavailable."
                                               << "The camera couldn't be opened.";
    QTest::newRow("denied") << int(CameraAuthorization::Denied) << true << false << false
                            << "Camera access is blocked." << blocked;
    QTest::newRow("restricted") << int(CameraAuthorization::Restricted) << true << false << false
                                << "Camera access is blocked." << blocked;
}

void TestCamera::states()
{
    QFETCH(int, status);
    QFETCH(bool, present);
    QFETCH(bool, inputFails);
    QFETCH(bool, refuses);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    Fixture f;
    f.machine.webcam.status = CameraAuthorization(status);
    f.machine.webcam.present = present;
    f.machine.webcam.inputFails = inputFails;
    f.machine.webcam.refusesInput = refuses;
    f.machine.warnings.answer = 1;
    f.camera.present();

    if (message.isEmpty()) {
        QVERIFY(f.machine.warnings.shown.isEmpty());
        QVERIFY(f.camera.window() && f.camera.window()->isVisible());
        QCOMPARE(f.camera.window()->windowTitle(), QStringLiteral("Camera Check"));
        QCOMPARE(f.camera.window()->size(), QSize(360, 270));
        QVERIFY(f.camera.window()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!f.camera.window()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QTRY_VERIFY(f.machine.webcam.running());
        return;
    }
    QCOMPARE(f.machine.warnings.shown.size(), 1);
    QCOMPARE(f.machine.warnings.shown[0].messageText, message);
    QCOMPARE(f.machine.warnings.shown[0].informativeText, detail);
    QVERIFY(!f.camera.window());
    QVERIFY(!f.camera.session());
    QVERIFY(!f.machine.webcam.running());
    QVERIFY(f.machine.work.opened.isEmpty());
}

void TestCamera::deniedOffersSettings_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Open Settings") << 0 << true;
    QTest::newRow("Cancel") << 1 << false;
}

void TestCamera::deniedOffersSettings()
{
    QFETCH(int, answer);
    QFETCH(bool, opens);
    Fixture f;
    f.machine.webcam.status = CameraAuthorization::Denied;
    f.machine.warnings.answer = answer;
    f.camera.present();
    QCOMPARE(f.machine.warnings.shown.size(), 1);
    QCOMPARE(f.machine.warnings.shown[0].buttons, (QStringList{"Open Settings", "Cancel"}));
    const QList<QUrl> expected = opens ? QList<QUrl>{QUrl(f.machine.texts().cameraSettingsLink)} : QList<QUrl>{};
    QCOMPARE(f.machine.work.opened, expected);
    QCOMPARE(f.machine.work.opened.value(0).query(), opens ? QStringLiteral("Privacy_Camera") : QString());
}

void TestCamera::firstUseAsks_data()
{
    QTest::addColumn<bool>("granted");
    QTest::newRow("granted") << true;
    QTest::newRow("refused") << false;
}

void TestCamera::firstUseAsks()
{
    QFETCH(bool, granted);
    Fixture f;
    f.machine.webcam.status = CameraAuthorization::NotDetermined;
    f.machine.warnings.answer = 1;
    f.camera.present();
    QCOMPARE(f.machine.webcam.requests, 1);
    QVERIFY(!f.camera.window());
    // The answer arrives on another thread; the decision waits for the GUI thread.
    f.machine.webcam.answerRequest(granted);
    QVERIFY(!f.camera.window() && f.machine.warnings.shown.isEmpty());
    if (granted) {
        QTRY_VERIFY(f.camera.window() && f.camera.window()->isVisible());
        QVERIFY(f.machine.warnings.shown.isEmpty());
    } else {
        QTRY_COMPARE(f.machine.warnings.shown.size(), 1);
        QCOMPARE(f.machine.warnings.shown[0].messageText, QStringLiteral("Camera access is blocked."));
        QVERIFY(!f.camera.window());
    }
}

void TestCamera::closingStopsAndReopeningReuses()
{
    Fixture f;
    f.camera.present();
    QTRY_VERIFY(f.machine.webcam.running());
    QWidget *window = f.camera.window();
    window->move(40, 60);
    QVERIFY(window->close());
    QVERIFY(!f.machine.webcam.running());
    QCOMPARE(f.machine.webcam.sessionStops(), 1);

    f.camera.present();
    QCOMPARE(f.camera.window(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->pos(), QPoint(40, 60));
    QTRY_VERIFY(f.machine.webcam.running());
    QCOMPARE(f.machine.webcam.sessionStarts(), 2);
    QCOMPARE(f.machine.webcam.sessionsCreated, 1);
}

void TestCamera::presentWhileOpenStartsNothingNew()
{
    Fixture f;
    f.camera.present();
    f.camera.present(); // while the first start is still on its way
    QTRY_VERIFY(f.machine.webcam.running());
    f.camera.present();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(f.machine.webcam.sessionStarts(), 1);
    QCOMPARE(f.machine.webcam.sessionsCreated, 1);
}

void TestCamera::closedWhileStarting_data()
{
    QTest::addColumn<bool>("reopened");
    QTest::newRow("stays closed: the camera goes off again") << false;
    QTest::newRow("opened again: the camera runs") << true;
}

void TestCamera::closedWhileStarting()
{
    QFETCH(bool, reopened);
    Fixture f;
    f.machine.webcam.holdStart = true;
    f.camera.present();
    // The camera is on its way up when the window closes.
    QTRY_VERIFY(f.machine.webcam.startHeld);
    QVERIFY(f.camera.window()->close());
    if (reopened)
        f.camera.present();
    f.machine.webcam.holdStart = false;
    f.machine.webcam.startGate.release();
    QTRY_COMPARE(f.machine.webcam.sessionStarts(), reopened ? 2 : 1);
    if (reopened)
        QTRY_VERIFY(f.camera.preview()->isMirrored());
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    QCOMPARE(f.machine.webcam.running(), reopened);
    QCOMPARE(f.camera.preview()->isMirrored(), reopened);
}

void TestCamera::pictureIsMirrored()
{
    Fixture f;
    f.camera.present();
    QTRY_VERIFY(f.camera.preview()->isMirrored());
    QCoreApplication::processEvents();
    const QImage shot = f.camera.preview()->grab().toImage();
    QCOMPARE(shot.size(), QSize(360, 270));
    // The camera's left half is red and its right half blue: a mirror shows them the other way round.
    QCOMPARE(QColor(shot.pixel(60, 135)), QColor(Qt::blue));
    QCOMPARE(QColor(shot.pixel(300, 135)), QColor(Qt::red));
    shot.save(QDir(qEnvironmentVariable("TAVLO_TEST_OUTPUT", QDir::tempPath())).filePath(QStringLiteral("camera-check.png")));
}

void TestCamera::pictureFillsTheWindow()
{
    // A picture much wider than the window: filled by height, the sides cut off.
    Fixture f;
    QImage wide(960, 240, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QPainter(&wide).fillRect(320, 0, 320, 240, Qt::green);
    f.machine.webcam.picture = wide;
    f.camera.present();
    QTRY_VERIFY(f.camera.preview()->isMirrored());
    QCoreApplication::processEvents();
    const QImage shot = f.camera.preview()->grab().toImage();
    for (QPoint p : {QPoint(2, 2), QPoint(357, 2), QPoint(2, 267), QPoint(357, 267), QPoint(180, 135)})
        QCOMPARE(QColor(shot.pixel(p)), QColor(Qt::green));
}

void TestCamera::cameraAttachedLater()
{
    Fixture f;
    f.machine.webcam.present = false;
    f.camera.present();
    QCOMPARE(f.machine.warnings.shown.size(), 1);
    QVERIFY(!f.camera.window());
    f.machine.webcam.present = true;
    f.camera.present();
    QVERIFY(f.camera.window());
    QCOMPARE(f.machine.warnings.shown.size(), 1);
}

void TestCamera::linuxPermissionFromDeviceNodes()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("dev")));
    QtCamera camera(root.path());
    // No camera at all is not a blocked camera.
    QCOMPARE(camera.authorizationStatus(), CameraAuthorization::Authorized);
    // A node that can't be opened (this one leads nowhere, even for root).
    QVERIFY(QFile::link(root.filePath(QStringLiteral("dev/gone")), root.filePath(QStringLiteral("dev/video1"))));
    QCOMPARE(camera.authorizationStatus(), CameraAuthorization::Denied);
    QFile node(root.filePath(QStringLiteral("dev/video0")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QCOMPARE(camera.authorizationStatus(), CameraAuthorization::Authorized);
}

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
