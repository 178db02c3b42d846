/*
 * Restores the saved setup into the keep-awake, display and audio models when constructed, then
 * listens to their change signals and, on each one, hands the store a fresh snapshot of all of
 * them. The restore calls come before the connections, so any change signal a model emits while
 * being restored does not lead to a save of what was just read. current() is the only place the
 * snapshot is built, and save() only passes it on, so it does not matter which model or field
 * changed.
 */
#include "setupkeeper.h"

#include "displays/displaymanager.h"
#include "power/keepawakemanager.h"
#include "settingsstore.h"
#include "sound/audiooutputmanager.h"

SetupKeeper::SetupKeeper(SettingsStore &store, KeepAwakeManager &keepAwake, DisplayManager &displays,
                         AudioOutputManager &audio, QObject *parent)
    : QObject(parent), m_store(store), m_keepAwake(keepAwake), m_displays(displays), m_audio(audio)
{
    const Settings saved = store.settings();
    // The four keep-awake values are restored in one call, before their change signals are
    // connected below.
    keepAwake.restoreAuto(saved.awakeWithDisplay, saved.awakeOnPower, saved.awakeWithApps, saved.watchedApps);
    displays.setCalibrations(saved.calibrations);
    // Ticked again, not played: a sync starts only when the user starts it.
    audio.chooseAgain(saved.syncSpeakers);

    // All four keep-awake signals go to the same slot, since save() rebuilds the whole Settings
    // through current() whichever one fired.
    for (auto changed : {&KeepAwakeManager::triggerExternalDisplayChanged, &KeepAwakeManager::triggerACPowerChanged,
                         &KeepAwakeManager::triggerAppsChanged, &KeepAwakeManager::watchedAppsChanged})
        connect(&keepAwake, changed, this, &SetupKeeper::save);
    connect(&displays, &DisplayManager::calibrationsChanged, this, &SetupKeeper::save);
    connect(&audio, &AudioOutputManager::selectedChanged, this, &SetupKeeper::save);
}

// Starts from a default Settings and fills every field this keeper carries from the models as they
// are now; any other field keeps its default.
Settings SetupKeeper::current() const
{
    Settings settings;
    settings.awakeWithDisplay = m_keepAwake.triggerExternalDisplay();
    settings.awakeOnPower = m_keepAwake.triggerACPower();
    settings.awakeWithApps = m_keepAwake.triggerApps();
    settings.watchedApps = m_keepAwake.watchedApps();
    settings.calibrations = m_displays.calibrations();
    settings.syncSpeakers = m_audio.chosen();
    return settings;
}

void SetupKeeper::save()
{
    // The store writes only what differs from the file.
    m_store.save(current());
}
