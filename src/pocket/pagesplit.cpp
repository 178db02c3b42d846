#include "pagesplit.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace PageSplit {

namespace {

// Neighbours further apart than this in brightness make an edge; JPEG noise
// on a flat background stays below it, anti-aliased glyph strokes do not.
constexpr int edgeStep = 24;
// Rows free of text must come in a run at least this long, so that each
// part keeps a margin around its outermost line.
constexpr int minimumGap = 4;

int brightness(const uchar *pixel)
{
    // Any channel order: the weights only need to see contrast.
    return (pixel[0] + 2 * pixel[1] + pixel[2]) >> 2;
}

struct Row
{
    int edges = 0;       // steps along the row
    bool steady = false; // no step from the row above anywhere
};

std::vector<Row> scanRows(const QImage &image)
{
    std::vector<Row> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const uchar *pixel = image.constScanLine(y);
        const uchar *above = y > 0 ? image.constScanLine(y - 1) : nullptr;
        Row &row = rows[size_t(y)];
        row.steady = above != nullptr;
        int previous = brightness(pixel);
        for (int x = 0; x < image.width(); ++x, pixel += 4) {
            const int level = brightness(pixel);
            if (std::abs(level - previous) > edgeStep)
                ++row.edges;
            if (above) {
                if (std::abs(level - brightness(above)) > edgeStep)
                    row.steady = false;
                above += 4;
            }
            previous = level;
        }
    }
    return rows;
}

} // namespace

std::optional<int> balancedCut(const QImage &image)
{
    if (image.depth() != 32 || qint64(image.width()) * image.height() < minimumPixels)
        return std::nullopt;
    const std::vector<Row> rows = scanRows(image);
    const int height = image.height();
    // What all rows of a stretch have (a sidebar's border, a frame) is no
    // text: each row is held against the quietest row within reach, which
    // is further than the tallest line of text is high.
    const int reach = height / 4;
    std::vector<int> quiet(rows.size());
    for (int y = 0; y < height; ++y) {
        const auto first = rows.cbegin() + std::max(0, y - reach);
        const auto last = rows.cbegin() + std::min(height, y + reach + 1);
        quiet[size_t(y)] = std::min_element(first, last, [](const Row &a, const Row &b) { return a.edges < b.edges; })->edges;
    }
    // A free row: nothing on it but that, and the same as the row above it
    // (within a line of text rows change, if only at the letters' ends).
    std::vector<bool> clear(rows.size());
    qint64 total = 0;
    for (int y = 0; y < height; ++y) {
        const int extra = rows[size_t(y)].edges - quiet[size_t(y)];
        clear[size_t(y)] = extra == 0 && rows[size_t(y)].steady && quiet[size_t(y)] <= image.width() / 32;
        total += extra;
    }
    if (total == 0)
        return std::nullopt;

    std::optional<int> best;
    qint64 bestDistance = total;
    qint64 above = 0; // text above the run being looked at
    for (int y = 0; y < height;) {
        if (!clear[size_t(y)]) {
            above += rows[size_t(y)].edges - quiet[size_t(y)];
            ++y;
            continue;
        }
        const int start = y;
        while (y < height && clear[size_t(y)])
            ++y;
        // Only between text: a run at the top or bottom border splits nothing.
        if (y - start < minimumGap || above == 0 || above == total)
            continue;
        const qint64 distance = std::abs(2 * above - total);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = start + (y - start) / 2;
        }
    }
    // Each part must carry a quarter of the text or more to be worth an engine.
    if (best && bestDistance > total / 2)
        return std::nullopt;
    return best;
}

} // namespace PageSplit
