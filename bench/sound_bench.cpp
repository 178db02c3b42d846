// Sound figures against a real, private PulseAudio server:
//  1. refresh() with 2, 8 and 32 sinks, beside `pactl list sinks` in the
//     same run (the whole command, as a user would run it);
//  2. a one-second drag of 100 moves of a row slider: what a move costs the
//     GUI thread, how many writes go out, and how long after the last move
//     the server's last answer comes; then 100 moves while the server is
//     stopped and answers nothing.
// Usage: sound_bench [runs]
#include "platform/linux/pulseaudio.h"
#include "sound/audiooutputmanager.h"
#include "support/pulseserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

// Takes answers until none is on its way and none waits to be handled.
void settle(const PulseAudio &hw)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    } while (hw.requestsInFlight() > 0 && t.elapsed() < 5000);
}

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
    QList<double> perMove, settled;
    for (int r = 0; r < 5; ++r) {
        QList<double> moves;
        QElapsedTimer drag;
        drag.start();
        for (int i = 1; i <= 100; ++i) {
            // One move every 10 ms; answers are taken in between, as the
            // event loop would.
            while (drag.nsecsElapsed() < qint64(i - 1) * 10'000'000) {
                QCoreApplication::processEvents();
                QThread::usleep(100);
            }
            QElapsedTimer move;
            move.start();
            audio.setVolume(row, 0.37 * i / 100.0 + 0.001 * r);
            moves << move.nsecsElapsed() / 1e6;
        }
        QElapsedTimer last;
        last.start();
        settle(hw);
        settled << last.nsecsElapsed() / 1e6;
        perMove << median(moves);
    }
    const QString held = server.pactl({QStringLiteral("get-sink-volume"), row.uid});
    std::printf("\n| drag of 100 moves in 1 s | median of 5 |\n|---|---|\n");
    std::printf("| one move on the GUI thread | %.3f ms |\n", median(perMove));
    std::printf("| last move to the server's last answer | %.3f ms |\n", median(settled));
    std::printf("| pactl get-sink-volume afterwards | %s |\n", qPrintable(held.section(u'/', 1, 1).trimmed()));

    // The same drag while the server is connected but answers nothing.
    server.pause();
    QElapsedTimer stalled;
    stalled.start();
    for (int i = 1; i <= 100; ++i)
        audio.setVolume(row, 0.5 * i / 100.0);
    const double stalledMs = stalled.nsecsElapsed() / 1e6;
    const int inFlight = hw.requestsInFlight();
    server.resume();
    settle(hw);
    std::printf("\n| 100 moves, server stopped (SIGSTOP) | one run |\n|---|---|\n");
    std::printf("| all 100 moves on the GUI thread | %.3f ms |\n", stalledMs);
    std::printf("| requests on their way meanwhile | %d |\n", inFlight);
    std::printf("| pactl get-sink-volume after SIGCONT | %s |\n",
                qPrintable(server.pactl({QStringLiteral("get-sink-volume"), row.uid}).section(u'/', 1, 1).trimmed()));
    return 0;
}
