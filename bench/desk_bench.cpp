// Ring light: how long the first drawing of the overlay takes (the glow is
// worked out then, on the GUI thread) and a later one (from the cache), for
// common screen sizes, offscreen.
// Usage: QT_QPA_PLATFORM=offscreen desk_bench [runs]
#include "desk/ringlightview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    std::printf("| screen | first drawing, glow (median of %d) | later drawing | first drawing, no compositor |\n", runs);
    std::printf("|---|---|---|---|\n");
    for (QSize size : {QSize(1440, 900), QSize(1920, 1080), QSize(2560, 1440), QSize(3840, 2160)}) {
        QList<double> first, later, solid;
        for (int r = 0; r < runs; ++r) {
            RingLightView glow(QRect(QPoint(0, 0), size), true);
            QElapsedTimer t;
            t.start();
            glow.grab();
            first.append(t.nsecsElapsed() / 1e6);
            t.restart();
            glow.grab();
            later.append(t.nsecsElapsed() / 1e6);
            RingLightView cut(QRect(QPoint(0, 0), size), false);
            t.restart();
            cut.grab();
            solid.append(t.nsecsElapsed() / 1e6);
        }
        std::printf("| %d x %d | %.1f ms | %.1f ms | %.1f ms |\n", size.width(), size.height(), median(first),
                    median(later), median(solid));
    }
    return 0;
}
