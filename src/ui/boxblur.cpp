#include "boxblur.h"

#include <QList>

#include <algorithm>

// Three box blurs come close to a Gaussian; a shadow's blur radius is
// about twice the Gaussian's deviation, and three boxes of width w add up
// to a deviation of about w / 2.
void boxBlur(QImage &alpha, int radius)
{
    if (radius < 1)
        return;
    const int w = alpha.width();
    const int h = alpha.height();
    const int window = 2 * radius + 1;
    auto rows = [&] {
        QList<int> line(w);
        for (int y = 0; y < h; ++y) {
            uchar *row = alpha.scanLine(y);
            std::copy(row, row + w, line.begin());
            int sum = 0;
            for (int j = -radius; j <= radius; ++j)
                sum += line[std::clamp(j, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                row[x] = uchar(sum / window);
                sum += line[std::min(x + radius + 1, w - 1)] - line[std::max(x - radius, 0)];
            }
        }
    };
    // Columns run along the rows too, one running sum per column, so that
    // memory is read in order.
    auto columns = [&] {
        const QImage source = alpha.copy();
        QList<int> sums(w, 0);
        for (int j = -radius; j <= radius; ++j) {
            const uchar *row = source.constScanLine(std::clamp(j, 0, h - 1));
            for (int x = 0; x < w; ++x)
                sums[x] += row[x];
        }
        for (int y = 0; y < h; ++y) {
            uchar *out = alpha.scanLine(y);
            const uchar *enter = source.constScanLine(std::min(y + radius + 1, h - 1));
            const uchar *leave = source.constScanLine(std::max(y - radius, 0));
            for (int x = 0; x < w; ++x) {
                out[x] = uchar(sums[x] / window);
                sums[x] += enter[x] - leave[x];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        rows();
        columns();
    }
}
