/*
 * A value type for one output: hardware ID, UID, display name and built-in flag, readable from QML
 * as a gadget and comparable member by member.
 */
#pragma once

#include "platform/audiohardware.h"

#include <QMetaType>
#include <QObject>
#include <QString>

// One output device as the Sound tab lists it.
struct AudioOutput
{
    Q_GADGET
    Q_PROPERTY(quint32 id MEMBER id)
    Q_PROPERTY(QString uid MEMBER uid)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool isBuiltIn MEMBER isBuiltIn)

public:
    AudioObjectID id = 0;
    QString uid;
    QString name;
    bool isBuiltIn = false;

    bool operator==(const AudioOutput &) const = default;
};
Q_DECLARE_METATYPE(AudioOutput)
