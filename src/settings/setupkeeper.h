#pragma once

#include "settings.h"

#include <QObject>

class AudioOutputManager;
class DisplayManager;
class KeepAwakeManager;
class SettingsStore;

// Carries the user's setup between the models and the settings file: what
// was saved goes into the models at start, and any change the user makes
// to it is saved (the store gathers a burst into one write).
class SetupKeeper : public QObject
{
    Q_OBJECT
public:
    SetupKeeper(SettingsStore &store, KeepAwakeManager &keepAwake, DisplayManager &displays,
                AudioOutputManager &audio, QObject *parent = nullptr);

    // The setup as the models hold it now.
    Settings current() const;

private:
    void save();

    SettingsStore &m_store;
    KeepAwakeManager &m_keepAwake;
    DisplayManager &m_displays;
    AudioOutputManager &m_audio;
};
