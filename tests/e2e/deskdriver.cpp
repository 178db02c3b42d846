// Runs the desk tools on the real X11 backend for the end-to-end tests,
// without the rest of Tavlo: `deskdriver lock` locks the keyboard at start,
// `deskdriver ringlight` turns the ring light on, `deskdriver camera` opens
// the camera check, `deskdriver dim` sets the first display to 30% through the
// desktop's own brightness backends; each reports on standard output what a
// user would see. `deskdriver screens` lists the Screens rows, then sets every
// DDC/CI monitor to 60% and every built-in panel to 25%. `deskdriver commands`
// takes one command a line on standard input (lock, unlock, ring, noring,
// panel, nopanel) and answers "done <command>".
#include "desk/camerapreviewcontroller.h"
#include "desk/keyboardlockmanager.h"
#include "desk/ringlightcontroller.h"
#include "desk/ringlightview.h"
#include "displays/displaymanager.h"
#include "tray/panelwindow.h"
#include "platform/linux/linuxpermissions.h"
#include "platform/linux/linuxplatform.h"
#include "platform/linux/evdevkeyboardtaps.h"
#include "platform/linux/linuxworkspace.h"
#include "platform/linux/messageboxalerts.h"
#include "platform/linux/qtcamera.h"
#include "platform/linux/session.h"
#include "platform/linux/x11keyboardtaps.h"
#include "platform/linux/x11overlayscreens.h"
#include "platform/qtclock.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

class ReportingAlerts : public Alerts
{
public:
    int runModal(const AlertRequest &alert) override
    {
        std::printf("alert: %s | %s\n", qPrintable(alert.messageText), qPrintable(alert.informativeText));
        std::fflush(stdout);
        return m_boxes.runModal(alert);
    }

private:
    MessageBoxAlerts m_boxes;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QtClock clock;
    // The same choice as the desktop platform's: evdev grabs in a Wayland session.
    const bool wayland = isWayland(sessionKind(SessionEnvironment::current()));
    X11KeyboardTaps x11Taps;
    EvdevKeyboardTaps evdevTaps;
    KeyboardTapService &taps = wayland ? static_cast<KeyboardTapService &>(evdevTaps) : x11Taps;
    ReportingAlerts alerts;
    const PlatformTexts texts = PlatformTexts::forLinux(wayland);
    LinuxPermissions permissions(QStringLiteral("/"), &x11Taps, wayland ? &evdevTaps : nullptr);
    LogindSessionEvents session(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    KeyboardLockManager manager(taps, alerts, clock, texts, session);
    if (app.arguments().contains(QStringLiteral("access"))) {
        std::printf("accessibility: %s\n", permissions.accessibilityTrusted() ? "granted" : "not granted");
        std::fflush(stdout);
    }

    QObject::connect(&manager, &KeyboardLockManager::isLockedChanged, [&] {
        std::printf("%s\n", manager.isLocked() ? "locked" : "unlocked");
        std::printf("accessibility: %s\n", permissions.accessibilityTrusted() ? "granted" : "not granted");
        std::fflush(stdout);
    });
    if (app.arguments().contains(QStringLiteral("lock")))
        QTimer::singleShot(0, &manager, &KeyboardLockManager::lock);

    X11OverlayScreens screens;
    RingLightController ringLight(screens);
    if (app.arguments().contains(QStringLiteral("ringlight"))) {
        QTimer::singleShot(0, &ringLight, [&] {
            ringLight.setOn(true);
            std::printf("ring light %s, compositing: %s\n", ringLight.window() ? "shown" : "not shown",
                        screens.compositing() ? "yes" : "no");
            std::fflush(stdout);
        });
    }
    // The panel as it hangs from a tray icon in the top right corner.
    PanelWindow panel;
    ringLight.stayBelow(&panel);
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    commands.setEnabled(app.arguments().contains(QStringLiteral("commands")));
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "lock")
                manager.lock();
            else if (command == "unlock")
                manager.unlock();
            else if (command == "ring")
                ringLight.setOn(true);
            else if (command == "noring")
                ringLight.setOn(false);
            else if (command == "panel")
                panel.showAt(QRect(QGuiApplication::primaryScreen()->geometry().topRight() - QPoint(340 + 8, -30),
                                   PanelWindow::fullSize()));
            else if (command == "nopanel")
                panel.performClose();
            std::printf("done %s\n", command.constData());
            std::fflush(stdout);
        }
    });
    QtCamera camera;
    LinuxWorkspace workspace(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    CameraPreviewController cameraCheck(camera, alerts, workspace, texts);
    if (app.arguments().contains(QStringLiteral("camera"))) {
        QTimer::singleShot(0, &cameraCheck, [&] {
            cameraCheck.present();
            std::printf("camera window %s\n", cameraCheck.window() ? "shown" : "not shown");
            std::fflush(stdout);
        });
    }
    std::unique_ptr<LinuxPlatform> desktop;
    std::unique_ptr<DisplayManager> displays;
    if (app.arguments().contains(QStringLiteral("dim"))) {
        desktop = std::make_unique<LinuxPlatform>();
        displays = std::make_unique<DisplayManager>(desktop->displayServices(), desktop->screens(), desktop->clock());
        QTimer::singleShot(0, displays.get(), [&] {
            displays->refresh();
            for (const DisplayBrightness &row : displays->displays())
                std::printf("display %u %s %s\n", row.id, qPrintable(row.name), qPrintable(row.badge));
            if (!displays->displays().isEmpty()) {
                displays->setBrightness(0.3, displays->displays().first().id);
                std::printf("dimmed\n");
            }
            std::fflush(stdout);
        });
    }
    if (app.arguments().contains(QStringLiteral("screens"))) {
        desktop = std::make_unique<LinuxPlatform>();
        displays = std::make_unique<DisplayManager>(desktop->displayServices(), desktop->screens(), desktop->clock());
        QTimer::singleShot(0, displays.get(), [&] {
            displays->refresh();
            displays->waitForDDC();
            for (const DisplayBrightness &row : displays->displays())
                std::printf("row %s | %s | %d%%\n", qPrintable(row.name), qPrintable(row.badge),
                            int(std::lround(row.brightness * 100)));
            for (const DisplayBrightness &row : displays->displays()) {
                if (row.backend == BrightnessBackend::DDC)
                    displays->setBrightness(0.6, row.id);
                else if (row.backend == BrightnessBackend::System)
                    displays->setBrightness(0.25, row.id);
            }
            displays->waitForDDC();
            std::printf("set\n");
            std::fflush(stdout);
        });
    }
    return app.exec();
}
