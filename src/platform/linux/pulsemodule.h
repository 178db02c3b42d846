#pragma once

#include "platform/audiohardware.h"

#include <QStringList>
#include <memory>

// The PulseAudio backend lives in a module of its own (tavlo-pulse.so), the
// only part of Tavlo that links libpulse and the codec libraries it brings:
// a run that never starts the real sound backend never maps them.
//
// The module's backend derives from AudioHardware, whose class data stays in
// the program: the program exports those symbols (pulsemodule.symbols).
using PulseAudioFactory = AudioHardware *(*)();
#define TAVLO_PULSE_FACTORY_SYMBOL "tavloCreatePulseAudio"

// The backend of the default server; without the module, one that has no
// devices and answers every call as a server that isn't running would.
// moduleFolders: where to look for tavlo-pulse.so; empty for Modules::folders().
std::unique_ptr<AudioHardware> loadPulseAudio(const QStringList &moduleFolders = {});
