/*
 * Declares the Sound interface facet, whose public methods match the generated adaptor's calls.
 * Each returns an empty value, as the real answer goes later through BusCall.
 */
#pragma once

#include "busfacet.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

class AudioOutputManager;

// com.tavlo.Tavlo.Sound (interfaces/com.tavlo.Tavlo.Sound.xml): the Sound tab.
class BusSound : public BusFacet
{
public:
    BusSound(BusObject &object, AudioOutputManager &audio);

    QVariantMap properties() const;

    QList<QVariantMap> ListOutputs();
    QVariantMap Output(const QString &output);
    QList<QVariantMap> SetVolume(const QString &output, double volume);
    QList<QVariantMap> StepVolume(const QString &output, double delta);
    QList<QVariantMap> SetSystemVolume(double volume);
    QList<QVariantMap> StepSystemVolume(double delta);
    QList<QVariantMap> SetDefaultOutput(const QString &output);
    QString StartSync(const QStringList &outputs);
    void StopSync();
    QVariantMap SyncState();

private:
    // The shape of replies and of the Outputs property: one map per output, in the manager's
    // order.
    QList<QVariantMap> rows() const;
    // step chooses whether value is added to the current volume or replaces it.
    void changeVolume(const QString &output, double value, bool step);
    void changeSystemVolume(double value, bool step);
    // The output's index in the list, or an error sent to the caller.
    qsizetype find(const BusCall &call, const QString &output) const;

    AudioOutputManager &m_audio;
};
