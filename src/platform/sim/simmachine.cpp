/*
 * Implements the simulated login items and the SimMachine helpers that drive or fill its in-memory
 * services. addDemoHardware sets up the displays, audio, power, assertions, apps and overlay
 * screens for the demo. demoPocketItems writes into fileDesk's temporary directory.
 */
#include "simmachine.h"

#include "platform/platformtexts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFile>

std::optional<QString> SimLoginItems::registerApp()
{
    // Each call is counted. A set registerError is returned and leaves the status as it was, while
    // success moves it to statusAfterRegister.
    ++registerCalls;
    if (registerError)
        return registerError;
    statusValue = statusAfterRegister;
    return std::nullopt;
}

std::optional<QString> SimLoginItems::unregisterApp()
{
    // Works like registerApp, but success resets the status to NotRegistered.
    ++unregisterCalls;
    if (unregisterError)
        return unregisterError;
    statusValue = NotRegistered;
    return std::nullopt;
}

SimMachine::SimMachine(bool realTime) : m_realTime(realTime)
{
    // The demo runs on Linux, in front of Linux users: their desktop's words.
    platformTexts = PlatformTexts::forLinux();
}

void SimMachine::setBacklightFromOutside(float level)
{
    // Only built-in panels whose backlight the system dims take the level.
    for (SimDisplays::Display &display : displays.displays) {
        if (display.builtin && display.backlight)
            display.level = level;
    }
    // The signal goes out only when the events service announces changes and something watches;
    // otherwise the new level goes unannounced.
    if (backlightNews.announces() && backlightNews.watching)
        emit backlightNews.changed();
}

void SimMachine::addDemoHardware()
{
    SimDisplays::Display panel;
    panel.number = 1;
    panel.name = QStringLiteral("Built-in Display");
    panel.builtin = true;
    panel.backlight = true;
    panel.level = 0.62f;
    displays.displays.append(panel);

    SimDisplays::Display dell;
    dell.number = 2;
    dell.name = QStringLiteral("DELL U2723QE");
    dell.monitor = std::make_shared<SimMonitor>();
    // The monitor's Get reply reports 40 of a maximum of 100.
    dell.monitor->setLuminance(40, 100);
    // About what a real monitor's DDC/CI takes per transfer.
    dell.monitor->setDelay(std::chrono::milliseconds(5));
    displays.displays.append(dell);

    SimDisplays::Display lg;
    lg.number = 3;
    lg.name = QStringLiteral("LG HDR 4K");
    // With no monitor and no backlight, serviceForDisplay gives 0 and canChange gives false.
    displays.displays.append(lg);

    // A DDC/CI link whose monitor never answers (DDC/CI turned off in its menu).
    SimDisplays::Display hp;
    hp.number = 4;
    hp.name = QStringLiteral("HP E24 G5");
    hp.monitor = std::make_shared<SimMonitor>();
    // Reads fail with EIO, so no Get request gets an answer.
    hp.monitor->setFault(SimMonitor::Fault::NoReply);
    hp.monitor->setDelay(std::chrono::milliseconds(5));
    displays.displays.append(hp);

    const AudioObjectID speakers =
        sound.addOutput(QStringLiteral("builtin.speakers"), QStringLiteral("Built-in Speakers"), Audio::transportBuiltIn, 2, 0.62f).id;
    sound.addOutput(QStringLiteral("usb.desk-dac"), QStringLiteral("Desk DAC"), Audio::transportUSB, 2, 0.45f);
    sound.addOutput(QStringLiteral("bluez.kitchen"), QStringLiteral("Kitchen"), Audio::transportBluetooth, 2, 0.3f);
    const AudioObjectID mic =
        sound.addInput(QStringLiteral("builtin.microphone"), QStringLiteral("Built-in Microphone"), Audio::transportBuiltIn).id;
    sound.defaultOutput = speakers;
    sound.defaultInput = mic;

    // These are set directly, so neither reconfigured nor hasLidChanged is emitted.
    displayCount.count = 3;
    power.addDemoBattery();
    assertions.lid = true;
    apps.apps = {
        {RunningApplication::Regular, QStringLiteral("us.zoom.Zoom"), QStringLiteral("Zoom")},
        {RunningApplication::Regular, QStringLiteral("tavlo"), QStringLiteral("Tavlo")},
        {RunningApplication::Regular, QStringLiteral("com.obsproject.Studio"), QStringLiteral("OBS Studio")},
    };
    // The ring light of the demo lights the screens it really runs on.
    if (qGuiApp && !QGuiApplication::screens().isEmpty()) {
        // The screens are replaced only with a running GUI that has screens; otherwise the default
        // single 1440 by 900 screen stays.
        overlays.screenList.clear();
        for (QScreen *screen : QGuiApplication::screens())
            overlays.screenList.append(screen->geometry());
    }
}

QList<QUrl> SimMachine::demoPocketItems()
{
    // A copy of a stored picture: encoding one here would load every image
    // format plugin Qt has, for good, at each demo start.
    const QString path = QDir(fileDesk.temporaryDirectory()).filePath(QStringLiteral("Screenshot.png"));
    QFile source(QStringLiteral(":/tavlo/demo-screenshot.png"));
    QFile target(path);
    // If either file fails to open, nothing is copied, yet the URL of the path is still returned.
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        target.write(source.readAll());
    return {QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://www.example.com/agenda"))};
}
