// The sound module's entry point (tavlo-pulse.so).
#include "pulseaudio.h"
#include "pulsemodule.h"

extern "C" Q_DECL_EXPORT AudioHardware *tavloCreatePulseAudio()
{
    return new PulseAudio();
}
