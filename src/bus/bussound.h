#pragma once

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QStringList>
#include <QVariantMap>

class AudioOutputManager;
class BusService;
class BusCall;

// com.tavlo.Tavlo.Sound: the Sound tab. An output is named by its number in
// ListOutputs' order or a unique part of its name; volumes run from 0 to 1.
class BusSound : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tavlo.Tavlo.Sound")
    Q_PROPERTY(QList<QVariantMap> Outputs READ rows)
    Q_PROPERTY(bool Syncing READ syncing)
    Q_PROPERTY(QString Status READ status)

public:
    static inline const QString interfaceName = QStringLiteral("com.tavlo.Tavlo.Sound");

    BusSound(BusService &service, AudioOutputManager &audio);

    QList<QVariantMap> rows() const;
    bool syncing() const;
    QString status() const;

public slots:
    // Every output: id, name, builtin, default and, where it can be read,
    // volume.
    QList<QVariantMap> ListOutputs();
    // Each returns the outputs as they are after the change. Without an
    // output they act on the one the system plays on.
    QList<QVariantMap> SetVolume(const QString &output, double volume);
    QList<QVariantMap> StepVolume(const QString &output, double delta);
    QList<QVariantMap> SetSystemVolume(double volume);
    QList<QVariantMap> StepSystemVolume(double delta);
    QList<QVariantMap> SetDefaultOutput(const QString &output);
    // Plays on the outputs named at once (two at least); returns the status
    // the Sound tab shows.
    QString StartSync(const QStringList &outputs);
    void StopSync();
    // syncing and status.
    QVariantMap SyncState();

private:
    void changeVolume(const QString &output, double value, bool step);
    void changeSystemVolume(double value, bool step);
    // The output's index in the list, or an error sent to the caller.
    qsizetype find(const BusCall &call, const QString &output) const;

    BusService &m_service;
    AudioOutputManager &m_audio;
};
