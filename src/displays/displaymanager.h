#pragma once

#include "calibration.h"
#include "ddcqueue.h"
#include "displaybackend.h"
#include "displaybrightness.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

class Clock;
class DDCBackend;
class ScreenService;
class Timer;
struct DisplayServices;

// The Screens tab's model: every display with how its brightness is changed
// and its level; live updates while the panel is open, display sync and the
// blackout of secondary displays.
class DisplayManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(bool syncEnabled READ syncEnabled WRITE setSyncEnabled NOTIFY syncEnabledChanged)
    Q_PROPERTY(bool blackout READ blackout NOTIFY blackoutChanged)
    // Why a monitor with a DDC/CI link is dimmed in software instead (one
    // line, with the fix); empty when none is.
    Q_PROPERTY(QString linkNote READ linkNote NOTIFY linkNoteChanged)
    Q_PROPERTY(double sharedLevel READ sharedLevel NOTIFY displaysChanged)

public:
    DisplayManager(const DisplayServices &api, ScreenService &screens, Clock &clock, QObject *parent = nullptr);
    ~DisplayManager() override;

    QList<DisplayBrightness> displays() const { return m_displays; }
    bool syncEnabled() const { return m_syncEnabled; }
    bool blackout() const { return m_blackout; }
    QString linkNote() const { return m_linkNote; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setBrightness(double value, quint32 id);
    Q_INVOKABLE void setSyncEnabled(bool on);
    Q_INVOKABLE void toggleBlackout();

    // The level the displays share: what the leader's level stands for
    // under its calibration. Display sync, the desktop's brightness keys and
    // a level set for every display move it; each display takes its own
    // level for it.
    double sharedLevel() const;
    // Every display to its own level for this shared level, with display
    // sync on or off.
    Q_INVOKABLE void setSharedLevel(double level);

    // A display's calibration, in percent of its own range: the levels the
    // shared 0 and 100 % stand for. Kept by the monitor's identity, so it
    // follows the monitor to another port. With sync on the display takes
    // its new level at once.
    Q_INVOKABLE void setCalibration(quint32 id, int low, int high);
    Q_INVOKABLE void resetCalibration(quint32 id);
    // Every calibration known, of monitors connected or not; the defaults
    // are not listed.
    QHash<QString, Calibration> calibrations() const { return m_calibrations; }
    // Those saved, at start.
    void setCalibrations(const QHash<QString, Calibration> &calibrations);

    // A monitor may have come back at another level than it was left at:
    // the machine resumed, the screen saver went off, a monitor was plugged
    // in. Each DDC monitor is read again shortly; one that shows another
    // level than Tavlo last set is set back, once. A level read while it was
    // awake (the user's choice in its own menu) counts as the one to keep.
    void recheckMonitors();

    void startLiveUpdates();
    void stopLiveUpdates();
    void refreshLive();
    bool liveUpdatesRunning() const { return m_liveTimer != nullptr; }
    // Displays came or went: the rows follow while the panel is open; a
    // closed panel lists them again when it opens. Either way the monitors
    // are checked as after a wake-up (recheckMonitors).
    void screensReconfigured();

    // Puts back the software ramps Tavlo changed; X keeps them otherwise.
    void restoreSoftwareBrightness();

    // Levels waiting for the DDC queue; for tests and benchmarks.
    int pendingDDCCount() const;
    // Blocks until the DDC queue has sent and read everything and the reads
    // are published; for tests and benchmarks. Levels held back for their
    // display's turn are sent first, unless `heldBack` is false.
    void waitForDDC(bool heldBack = true);
    // DDC levels are still being read after a refresh.
    bool readsPending() const;

signals:
    void displaysChanged();
    void syncEnabledChanged();
    void blackoutChanged();
    void linkNoteChanged();
    void calibrationsChanged();

private:
    void updateModel(uint32_t id, double value);
    void apply(uint32_t id, double value);
    void startReads();
    void readsEnded(const DisplayBackend::Levels &levels);
    DisplayBackend *backend(BrightnessBackend::Backend kind) const;
    qsizetype leaderIndex() const; // -1 without displays
    void reconcileSync(bool force);
    void updateLinkNote();
    Calibration calibrationOf(const DisplayBrightness &row) const;
    void setCalibrationOf(const QString &identity, Calibration calibration);
    void checkMonitors();

    ScreenService &m_screens;
    Clock &m_clock;

    QList<DisplayBrightness> m_displays;
    bool m_syncEnabled = false;
    bool m_blackout = false;
    QString m_linkNote;
    QHash<uint32_t, double> m_savedBrightness;
    // The displays the blackout under way darkened; sync leaves them dark.
    QSet<uint32_t> m_blackedOut;
    std::unique_ptr<Timer> m_liveTimer;
    // In order of preference. Made in the constructor's body: the DDC one
    // uses m_ddcQueue, declared last.
    std::vector<std::unique_ptr<DisplayBackend>> m_backends;
    // Displays of a slow backend whose level a read will bring.
    QSet<uint32_t> m_awaitingRead;
    bool m_readRunning = false;
    DDCBackend *m_ddc = nullptr; // one of m_backends
    // By the monitors' identities.
    QHash<QString, Calibration> m_calibrations;
    // The level each slow monitor should show: the one Tavlo last set, or
    // read from it while it was awake.
    QHash<QString, double> m_kept;
    // Monitors whose next read tells whether they came back where they were.
    QSet<QString> m_checks;
    // The next listing's slow monitors are checked too (one plugged in).
    bool m_checkListed = false;
    int m_checkTries = 0;
    std::unique_ptr<Timer> m_checkTimer;

    // Declared last: it goes first, waiting for its thread while the rest
    // of the manager is still whole.
    DDCQueue m_ddcQueue;
};
