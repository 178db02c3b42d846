#include "appdelegate.h"
#include "bus/busmodels.h"
#include "bus/busservice.h"
#include "platform/linux/linuxplatform.h"
#include "common/version.h"
#include "platform/linux/session.h"
#include "platform/linux/x11overlayscreens.h"
#include "platform/sim/simmachine.h"
#include "settings/settingsstore.h"
#include "singleinstance.h"
#include "ui/symbols.h"
#include "unixsignals.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

Q_IMPORT_QML_PLUGIN(TavloPlugin)

namespace {

// Qt aborts when it cannot reach the display; say what is wrong instead.
bool displayReachable()
{
    const StartupPlan plan = planStartup(SessionEnvironment::current());
    if (!plan.run) {
        std::fprintf(stderr, "%s\n", qPrintable(plan.message));
        return false;
    }
    // Qt would pick its Wayland plugin where a compositor runs, where the
    // panel can't be placed; this must be set before QApplication exists.
    if (!plan.qpaPlatform.isEmpty())
        qputenv("QT_QPA_PLATFORM", plan.qpaPlatform);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.startsWith("xcb"))
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "tavlo: there is no display to show the panel on (DISPLAY is not set).\n");
        return false;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable)
        std::fprintf(stderr, "tavlo: can't reach the display %s.\n", qgetenv("DISPLAY").constData());
    return reachable;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool simulate = arguments.contains(QStringLiteral("--simulate"));
    if (!displayReachable())
        return 1;

    // The software scene graph keeps an idle tray program small and needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tavlo"));
    app.setApplicationVersion(tavloVersion());
    app.setDesktopFileName(QStringLiteral("tavlo"));
    app.setQuitOnLastWindowClosed(false);
    Symbols::useTrueTypeFile();

    // Never a shared folder: anyone could listen there in our place.
    const QString runtime = SingleInstance::privateRuntimeFolder();
    if (runtime.isEmpty())
        std::fprintf(stderr, "tavlo: no private folder for the instance socket; "
                             "starting Tavlo again won't find this one.\n");
    SingleInstance instance(runtime.isEmpty() ? QString()
                                              : QDir(runtime).filePath(simulate ? QStringLiteral("tavlo-simulated")
                                                                                : QStringLiteral("tavlo")));
    if (!instance.claim())
        return 0;

    std::unique_ptr<Platform> platform;
    SimMachine *demo = nullptr;
    X11OverlayScreens desktopOverlays;
    LinuxWorkspace desktopWorkspace(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (simulate) {
        auto machine = std::make_unique<SimMachine>(true);
        machine->addDemoHardware();
        machine->overlays.desktop = &desktopOverlays;
        machine->work.desktop = &desktopWorkspace;
        demo = machine.get();
        platform = std::move(machine);
    }
    else
        platform = std::make_unique<LinuxPlatform>();

    // The user's setup; the demo keeps one of its own, so that trying it
    // never changes the real one.
    std::unique_ptr<SettingsStore> settings;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        settings = std::make_unique<SettingsStore>(
            QDir(config).filePath(simulate ? QStringLiteral("tavlo/settings-demo.json")
                                           : QStringLiteral("tavlo/settings.json")),
            platform->clock());

    AppDelegate delegate(*platform, settings.get());
    if (demo)
        delegate.pocket().add(demo->demoPocketItems());
    QObject::connect(&instance, &SingleInstance::toggleRequested, &delegate, &AppDelegate::togglePopover);
    UnixSignals signals_;
    // exit, not quit: quit asks the windows first, and the unlock panel of a
    // keyboard lock refuses to close, which would keep Tavlo running.
    QObject::connect(&signals_, &UnixSignals::terminationRequested, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    QObject::connect(&delegate, &AppDelegate::quitRequested, &app, &QCoreApplication::quit);

    // A lost X connection makes Qt call exit() from inside the event loop;
    // the delegate on this stack is still alive then.
    static AppDelegate *running = nullptr;
    running = &delegate;
    std::atexit([] {
        if (running)
            running->applicationWillTerminate();
    });

    delegate.applicationDidFinishLaunching();
    BusService service(QDBusConnection::sessionBus(), delegate.busModels());
    if (!service.publish())
        std::fprintf(stderr, "tavlo: the name %s is not ours on the session bus (another Tavlo holds it, or "
                             "there is no bus); commands reach that one or none.\n",
                     qPrintable(BusService::serviceName));
    const int status = app.exec();
    running = nullptr;
    return status;
}
