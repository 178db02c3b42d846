#pragma once

// What the parts of the PulseAudio backend share: small translations of
// libpulse's values and the records of requests in flight.
#include "pulseaudio.h"

namespace PulseInternal {

inline QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

inline QString propertyOf(pa_proplist *properties, const char *key)
{
    return properties ? text(pa_proplist_gets(properties, key)) : QString();
}

inline OSStatus errorOf(pa_context *context)
{
    const int e = pa_context_errno(context);
    return e ? e : PA_ERR_UNKNOWN;
}

inline uint32_t channelsOf(const PulseAudio::Device &d)
{
    return pa_cvolume_valid(&d.volume) ? d.volume.channels : 0;
}

inline quint64 keyOf(bool isSink, uint32_t index)
{
    return quint64(isSink) << 32 | index;
}

inline const QString combineSink = QStringLiteral("module-combine-sink");

} // namespace PulseInternal

struct PulseAudio::Request
{
    PulseAudio *self;
    quint64 serial;
    Answer answer;
};

struct PulseAudio::Creation
{
    Created done;
    pa_time_event *limit = nullptr;
    // PipeWire shows the sink before its members are connected and answers
    // the load only then: the sink is ready once both have come.
    bool loaded = false;
};
