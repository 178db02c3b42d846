// Runs the keyboard lock on the real X11 backend for the end-to-end test,
// without the rest of Tavlo: `deskdriver lock` locks at start and reports
// on standard output what a user would see.
#include "desk/keyboardlockmanager.h"
#include "platform/linux/linuxpermissions.h"
#include "platform/linux/linuxplatform.h"
#include "platform/linux/messageboxalerts.h"
#include "platform/linux/x11keyboardtaps.h"
#include "platform/qtclock.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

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
    X11KeyboardTaps taps;
    ReportingAlerts alerts;
    const PlatformTexts texts = LinuxPlatform::linuxTexts();
    LinuxPermissions permissions(QStringLiteral("/"), &taps);
    KeyboardLockManager manager(taps, alerts, clock, texts);

    QObject::connect(&manager, &KeyboardLockManager::isLockedChanged, [&] {
        std::printf("%s\n", manager.isLocked() ? "locked" : "unlocked");
        std::printf("accessibility: %s\n", permissions.accessibilityTrusted() ? "granted" : "not granted");
        std::fflush(stdout);
    });
    if (app.arguments().contains(QStringLiteral("lock")))
        QTimer::singleShot(0, &manager, &KeyboardLockManager::lock);
    return app.exec();
}
