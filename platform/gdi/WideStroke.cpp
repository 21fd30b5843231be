// Wide pens: each segment is a capsule (a rectangle with two half discs), filled row by row.
// A polyline's segments overlap at their shared end points, which gives round joins.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gdi/Rasterizers.h"

namespace platform::gdi {

void RasterWideSegment(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                       int32_t width) {
    if (s.Empty() || width <= 0) {
        return;
    }
    const double r = width / 2.0;
    const double r2 = r * r;
    // The pen runs through the pixel centres of the end points.
    const double ax = static_cast<double>(x0) + 0.5, ay = static_cast<double>(y0) + 0.5;
    const double bx = static_cast<double>(x1) + 0.5, by = static_cast<double>(y1) + 0.5;

    // Rows whose centres lie in [top, bottom) of the capsule, cut to the surface.
    const double yTop = std::min(ay, by) - r, yBottom = std::max(ay, by) + r;
    const double xLeft = std::min(ax, bx) - r, xRight = std::max(ax, bx) + r;
    if (yBottom <= static_cast<double>(s.y0) || yTop >= static_cast<double>(s.y1) + 1.0 ||
        xRight <= static_cast<double>(s.x0) || xLeft >= static_cast<double>(s.x1) + 1.0) {
        return;
    }
    const int64_t rowA = std::max(s.y0, static_cast<int64_t>(std::ceil(yTop - 0.5)));
    const int64_t rowB = std::min(s.y1, static_cast<int64_t>(std::ceil(yBottom - 0.5)) - 1);

    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double rLen = r * std::sqrt(len2);
    const double inf = std::numeric_limits<double>::infinity();
    const double invDx = dx != 0 ? 1.0 / dx : 0.0;
    const double invDy = dy != 0 ? 1.0 / dy : 0.0;
    // Spans are cut to a little beyond the clip box before they become integers.
    const double clampLo = static_cast<double>(s.x0) - 2.0;
    const double clampHi = static_cast<double>(s.x1) + 2.0;

    for (int64_t py = rowA; py <= rowB; ++py) {
        const double yc = static_cast<double>(py) + 0.5;
        double lo = inf, hi = -inf;
        const double ea = yc - ay;
        if (ea * ea <= r2) {
            const double h = std::sqrt(r2 - ea * ea);
            lo = std::min(lo, ax - h);
            hi = std::max(hi, ax + h);
        }
        const double eb = yc - by;
        if (eb * eb <= r2) {
            const double h = std::sqrt(r2 - eb * eb);
            lo = std::min(lo, bx - h);
            hi = std::max(hi, bx + h);
        }
        if (len2 > 0) {
            // Within r of the line: |(x - ax) dy - ea dx| <= r len.
            double pLo = -inf, pHi = inf;
            bool body = true;
            if (dy != 0) {
                const double c1 = (ea * dx - rLen) * invDy + ax;
                const double c2 = (ea * dx + rLen) * invDy + ax;
                pLo = std::min(c1, c2);
                pHi = std::max(c1, c2);
            } else if (std::fabs(ea * dx) > rLen) {
                body = false;
            }
            // Projection on the segment: 0 <= (x - ax) dx + ea dy <= len2.
            if (body && dx != 0) {
                const double d1 = -ea * dy * invDx + ax;
                const double d2 = (len2 - ea * dy) * invDx + ax;
                pLo = std::max(pLo, std::min(d1, d2));
                pHi = std::min(pHi, std::max(d1, d2));
            } else if (body && (ea * dy < 0 || ea * dy > len2)) {
                body = false;
            }
            if (body && pLo <= pHi) {
                lo = std::min(lo, pLo);
                hi = std::max(hi, pHi);
            }
        }
        if (!(lo <= hi)) {
            continue;
        }
        lo = std::clamp(lo, clampLo, clampHi);
        hi = std::clamp(hi, clampLo, clampHi);
        const int64_t pa = static_cast<int64_t>(std::ceil(lo - 0.5));
        const int64_t pb = static_cast<int64_t>(std::ceil(hi - 0.5)) - 1;
        s.ClippedSpan(py, pa, pb);
    }
}

}  // namespace platform::gdi
