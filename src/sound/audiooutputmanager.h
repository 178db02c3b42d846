#pragma once

#include "audiooutput.h"
#include "volumewrites.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The Sound tab's model: the output devices with their volumes, the system
// volume, and the multi-output sync that plays on several outputs at once
// through an aggregate device.
class AudioOutputManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the shell")
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool hasSystemVolume READ hasSystemVolume NOTIFY hasSystemVolumeChanged)
    Q_PROPERTY(double systemVolume READ systemVolume NOTIFY systemVolumeChanged)
    Q_PROPERTY(bool serverAnswers READ serverAnswers NOTIFY serverAnswersChanged)
    Q_PROPERTY(QString serverText READ serverText NOTIFY serverAnswersChanged)
    Q_PROPERTY(QString noOutputsText READ noOutputsText NOTIFY serverAnswersChanged)

public:
    static inline const QString aggregatePrefix = QStringLiteral("com.tavlo.sync.");
    static inline const QString aggregateName = QStringLiteral("Tavlo Multi-Output");

    // Removes leftover aggregate devices, then reads the outputs; again each
    // time the sound server's devices are read afresh.
    explicit AudioOutputManager(AudioHardware &hw, QObject *parent = nullptr);

    QList<AudioOutput> outputs() const { return m_outputs; }
    QSet<QString> selected() const { return m_selected; }
    bool isSyncing() const { return m_isSyncing; }
    QString statusText() const { return m_statusText; }
    QHash<QString, double> volumes() const { return m_volumes; }
    bool hasSystemVolume() const { return m_hasSystemVolume; }
    double systemVolume() const { return m_systemVolume; }
    // A sound server answered at the last refresh; without one nothing can
    // be played, set or synced.
    bool serverAnswers() const { return m_serverAnswers; }
    // Why, for the user: empty while a server answers.
    QString serverText() const;
    // What the output list says when it is empty.
    QString noOutputsText() const;
    AudioObjectID aggregateID() const { return m_aggregateID; }
    std::optional<QString> previousDefaultUID() const { return m_previousDefaultUID; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setSystemVolume(double value);
    void setVolume(const AudioOutput &output, double value);
    Q_INVOKABLE void setVolumeOf(quint32 id, double value);
    void setSelected(const QSet<QString> &selected);
    Q_INVOKABLE void toggleSelected(const QString &uid);
    // The speakers a start ticks again, without playing them: those listed
    // now at once, the others when they appear (a speaker that connects
    // later, a sound server that starts after Tavlo).
    void chooseAgain(const QSet<QString> &uids);
    // The ticked speakers and those still awaited.
    QSet<QString> chosen() const { return m_selected + m_awaited; }
    Q_INVOKABLE void startSync();
    Q_INVOKABLE void stopSync();
    // The output the system plays on; 0 when there is none.
    AudioObjectID defaultOutput() const;
    // Makes an output the system's; done gets whether the server took it.
    void makeDefault(AudioObjectID id, std::function<void(bool)> done = {});

signals:
    void outputsChanged();
    void selectedChanged();
    void isSyncingChanged();
    void statusTextChanged();
    void volumesChanged();
    void hasSystemVolumeChanged();
    void systemVolumeChanged();
    void serverAnswersChanged();

private:
    void refreshSystemVolume();
    void writeVolume(AudioObjectID device, float value);
    void reapOrphans();
    void devicesReset();
    void created(OSStatus status, AudioObjectID device, qsizetype count);
    void switched(OSStatus status, AudioObjectID device, qsizetype count);
    void setStatusText(const QString &text);
    void setSyncing(bool syncing);
    void setSystemVolumeValue(double value);
    void setHasSystemVolume(bool has);
    void writeDefaultOutput(AudioObjectID device);

    AudioHardware &m_hw;
    VolumeWrites m_writes;
    QList<AudioOutput> m_outputs;
    QSet<QString> m_selected;
    // Chosen at start, not listed yet.
    QSet<QString> m_awaited;
    bool m_isSyncing = false;
    QString m_statusText;
    QHash<QString, double> m_volumes;
    bool m_hasSystemVolume = false;
    double m_systemVolume = 0.5;
    bool m_serverAnswers = true;
    AudioObjectID m_aggregateID = 0;
    std::optional<QString> m_previousDefaultUID;
    // The running aggregate's UID, to find it again after a reconnection.
    QString m_aggregateUID;
    // A start waits for the server; a second press meanwhile does nothing.
    bool m_starting = false;
    bool m_startCancelled = false;
};
