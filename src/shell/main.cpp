/*
 * Starts Tavlo: reads --simulate and --help, refuses to start without a display, and sets up a Qt
 * application that keeps running with no window. A claim in the runtime folder, named apart for
 * the simulated mode, lets only one instance of each run. It then picks the simulated or the real
 * platform, wires the single-instance toggle, termination signals and quitting to the delegate,
 * and runs the event loop.
 */
#include "appdelegate.h"
#include "platform/linux/linuxplatform.h"
#include "platform/sim/simmachine.h"
#include "singleinstance.h"
#include "unixsignals.h"

#include <QApplication>
#include <QDir>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavloPlugin)

int main(int argc, char *argv[])
{
    bool simulate = false;
    // Other arguments are passed over here and go on to QApplication; --help exits at once,
    // wherever it stands.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--simulate") {
            simulate = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("Usage: tavlo [--simulate]\n"
                        "  --simulate  run on a built-in demo machine instead of this computer\n");
            return 0;
        }
    }
    // Setting QT_QPA_PLATFORM alone is enough to pass this check.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "tavlo: no display to show a panel on (DISPLAY is not set).\n");
        return 1;
    }

    // The software scene graph keeps an idle tray program small and needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tavlo"));
    app.setDesktopFileName(QStringLiteral("tavlo"));
    // Hiding the panel may leave no visible window, and the application must keep running then.
    app.setQuitOnLastWindowClosed(false);

    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Falls back to the temp folder when there is no runtime folder. The simulated and the real
    // mode claim different names, so the two can run side by side.
    SingleInstance instance(QDir(runtime.isEmpty() ? QDir::tempPath() : runtime)
                                .filePath(simulate ? QStringLiteral("tavlo-simulated") : QStringLiteral("tavlo")));
    // Another instance holds the claim: this one exits with status 0 and starts nothing.
    if (!instance.claim())
        return 0;

    std::unique_ptr<Platform> platform;
    if (simulate)
        platform = std::make_unique<SimMachine>(true);
    else
        platform = std::make_unique<LinuxPlatform>();

    AppDelegate delegate(*platform);
    QObject::connect(&instance, &SingleInstance::toggleRequested, &delegate, &AppDelegate::togglePopover);
    UnixSignals signals_;
    // A termination signal quits through the event loop, so aboutToQuit fires and the delegate's
    // shutdown runs.
    QObject::connect(&signals_, &UnixSignals::terminationRequested, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);

    // A lost X connection makes Qt call exit() from inside the event loop;
    // the delegate on this stack is still alive then.
    static AppDelegate *running = nullptr;
    running = &delegate;
    // Calls the delegate only while running is set; it is cleared after exec() returns, so an
    // ordinary return never calls it from here.
    std::atexit([] {
        if (running)
            running->applicationWillTerminate();
    });

    delegate.applicationDidFinishLaunching();
    const int status = app.exec();
    // Cleared before the delegate is destroyed at the end of main, which happens before the atexit
    // handlers run.
    running = nullptr;
    return status;
}
