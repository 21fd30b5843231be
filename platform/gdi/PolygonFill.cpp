// Polygon filling under the nonzero winding (or even-odd) rule: a sorted edge list, an active edge
// list kept in column order, and per edge an exact integer stepper for the first pixel right of it.
#include <algorithm>

#include "platform/gdi/IntMath.h"
#include "platform/gdi/Rasterizers.h"

namespace platform::gdi {
namespace {

using i128 = __int128;

}  // namespace

void RasterPolygonFill(const Surface& s, const Point* points, const int32_t* counts,
                       size_t contours, FillMode mode, PolygonScratch& scratch) {
    if (s.Empty()) {
        return;
    }
    auto& edges = scratch.edges;
    edges.clear();
    size_t base = 0;
    for (size_t c = 0; c < contours; ++c) {
        const int32_t n = counts[c];
        if (n < 2) {
            base += n > 0 ? static_cast<size_t>(n) : 0;
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            const Point a = points[base + static_cast<size_t>(i)];
            const Point b = points[base + static_cast<size_t>(i + 1 == n ? 0 : i + 1)];
            if (a.y == b.y) {
                continue;
            }
            const bool down = a.y < b.y;
            const Point& t = down ? a : b;
            const Point& u = down ? b : a;
            // Rows whose centre lies in [t.y, u.y): rows t.y .. u.y - 1.
            const int64_t rs = std::max<int64_t>(t.y, s.y0);
            const int64_t re = std::min<int64_t>(u.y, s.y1 + 1);
            if (rs >= re) {
                continue;
            }
            // First pixel whose centre lies right of (or on) the crossing at row centre py + 0.5:
            // ceil(A / B) with A = 2 dy x0 - dy + (2 (py - y0) + 1) dx, B = 2 dy.
            const int64_t ddx = int64_t{u.x} - t.x;
            const int64_t ddy = int64_t{u.y} - t.y;
            const int64_t den = 2 * ddy;
            const i128 a0 = i128{den} * t.x - ddy + (i128{2} * (rs - t.y) + 1) * ddx + den - 1;
            const i128 q = FloorDiv(a0, i128{den});
            PolygonScratch::Edge e;
            e.rowStart = rs;
            e.rowEnd = re;
            e.q = static_cast<int64_t>(q);
            e.r = static_cast<int64_t>(a0 - q * den);
            e.qStep = static_cast<int64_t>(FloorDiv(i128{2} * ddx, i128{den}));
            e.rStep = 2 * ddx - e.qStep * den;
            e.den = den;
            e.dir = down ? 1 : -1;
            edges.push_back(e);
        }
        base += static_cast<size_t>(n);
    }
    if (edges.empty()) {
        return;
    }
    auto& order = scratch.order;
    order.resize(edges.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<uint32_t>(i);
    }
    std::sort(order.begin(), order.end(),
              [&](uint32_t l, uint32_t r) { return edges[l].rowStart < edges[r].rowStart; });
    auto& active = scratch.active;
    active.clear();
    size_t next = 0;
    int64_t y = edges[order[0]].rowStart;
    while (next < order.size() || !active.empty()) {
        if (active.empty()) {
            y = edges[order[next]].rowStart;
        }
        while (next < order.size() && edges[order[next]].rowStart == y) {
            active.push_back(order[next++]);
        }
        // Keep the active edges in column order (nearly sorted from the row before).
        for (size_t i = 1; i < active.size(); ++i) {
            const uint32_t k = active[i];
            const int64_t qk = edges[k].q;
            size_t j = i;
            while (j > 0 && edges[active[j - 1]].q > qk) {
                active[j] = active[j - 1];
                --j;
            }
            active[j] = k;
        }
        const int32_t mask = mode == FillMode::Winding ? -1 : 1;
        int32_t winding = 0;
        int64_t spanStart = 0;
        for (const uint32_t k : active) {
            const PolygonScratch::Edge& e = edges[k];
            const int32_t before = winding & mask;
            winding += e.dir;
            const int32_t after = winding & mask;
            if (before == 0 && after != 0) {
                spanStart = e.q;
            } else if (before != 0 && after == 0) {
                s.ClippedSpan(y, spanStart, e.q - 1);
            }
        }
        ++y;
        size_t keep = 0;
        for (const uint32_t k : active) {
            PolygonScratch::Edge& e = edges[k];
            if (y >= e.rowEnd) {
                continue;
            }
            e.q += e.qStep;
            e.r += e.rStep;
            if (e.r >= e.den) {
                e.r -= e.den;
                ++e.q;
            }
            active[keep++] = k;
        }
        active.resize(keep);
    }
}

}  // namespace platform::gdi
