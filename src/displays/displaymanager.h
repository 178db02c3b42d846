#pragma once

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

    void startLiveUpdates();
    void stopLiveUpdates();
    void refreshLive();
    bool liveUpdatesRunning() const { return m_liveTimer != nullptr; }
    // Displays came or went: the rows follow while the panel is open; a
    // closed panel lists them again when it opens.
    void screensReconfigured();

    // Puts back the software ramps Tavlo changed; X keeps them otherwise.
    void restoreSoftwareBrightness();

    // Levels waiting for the DDC queue; for tests and benchmarks.
    int pendingDDCCount() const;
    // Blocks until the DDC queue has sent and read everything and the reads
    // are published; for tests and benchmarks.
    void waitForDDC();
    // DDC levels are still being read after a refresh.
    bool readsPending() const;

signals:
    void displaysChanged();
    void syncEnabledChanged();
    void blackoutChanged();
    void linkNoteChanged();

private:
    void updateModel(uint32_t id, double value);
    void apply(uint32_t id, double value);
    void startReads();
    void readsEnded(const DisplayBackend::Levels &levels);
    DisplayBackend *backend(BrightnessBackend::Backend kind) const;
    qsizetype leaderIndex() const; // -1 without displays
    void reconcileSync(bool force);
    void updateLinkNote();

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

    // Declared last: it goes first, waiting for its thread while the rest
    // of the manager is still whole.
    DDCQueue m_ddcQueue;
};
