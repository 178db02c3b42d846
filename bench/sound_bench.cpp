// Sound figures against a real, private PulseAudio server:
//  1. refresh() with 2, 8 and 32 sinks, beside `pactl list sinks` in the
//     same run (the whole command, as a user would run it);
//  2. a one-second drag of 100 moves of a row slider: how many writes the
//     server confirms and how long after the last move it holds the value.
// Usage: sound_bench [runs]
#include "platform/linux/pulseaudio.h"
#include "sound/audiooutputmanager.h"
#include "support/pulseserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QStringList sinks(int n)
{
    QStringList modules;
    for (int i = 0; i < n; ++i)
        modules << QStringLiteral("module-null-sink sink_name=sink%1 sink_properties=device.description=Sink%1").arg(i);
    return modules;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 30;

    std::printf("| sinks | refresh(), median of %d | pactl list sinks, median of %d | pactl / refresh |\n"
                "|---|---|---|---|\n",
                runs, runs);
    for (int n : {2, 8, 32}) {
        PulseServer server(sinks(n));
        PulseAudio hw(server.address());
        if (!hw.waitForSync(5000)) {
            std::printf("| %d | no server | | |\n", n);
            continue;
        }
        AudioOutputManager audio(hw);
        QList<double> ours, peer;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            audio.refresh();
            ours << t.nsecsElapsed() / 1e6;
            t.start();
            server.pactl({QStringLiteral("list"), QStringLiteral("sinks")});
            peer << t.nsecsElapsed() / 1e6;
        }
        std::printf("| %d | %.3f ms | %.2f ms | %.0f |\n", n, median(ours), median(peer), median(peer) / median(ours));
    }

    PulseServer server(sinks(2));
    PulseAudio hw(server.address());
    hw.waitForSync(5000);
    AudioOutputManager audio(hw);
    const AudioOutput row = audio.outputs().value(0);
    QList<double> confirmed, lastMs;
    for (int r = 0; r < 5; ++r) {
        int ok = 0;
        double last = 0;
        QElapsedTimer drag;
        drag.start();
        for (int i = 1; i <= 100; ++i) {
            // One move every 10 ms.
            while (drag.nsecsElapsed() < qint64(i - 1) * 10'000'000)
                QThread::usleep(100);
            const double before = drag.nsecsElapsed() / 1e6;
            audio.setVolume(row, 0.37 * i / 100.0);
            last = drag.nsecsElapsed() / 1e6 - before;
            // setVolume publishes at once; the write's own status is what counts.
            float v = 0;
            uint32_t size = 4;
            if (hw.getPropertyData(row.id, {Audio::volumeScalar, Audio::scopeOutput, 0}, &size, &v) == 0
                && qAbs(v - float(0.37 * i / 100.0)) < 0.0001f)
                ++ok;
        }
        confirmed << ok;
        lastMs << last;
    }
    const QString held = server.pactl({QStringLiteral("get-sink-volume"), row.uid});
    std::printf("\n| drag of 100 moves in 1 s | median of 5 |\n|---|---|\n");
    std::printf("| writes the server confirmed | %.0f of 100 |\n", median(confirmed));
    std::printf("| last move to the server holding its value (the write's round trip) | %.3f ms |\n", median(lastMs));
    std::printf("| pactl get-sink-volume afterwards | %s |\n", qPrintable(held.section(u'/', 1, 1).trimmed()));
    return 0;
}
