// Wide pens: each segment is a capsule (a rectangle with two half discs), filled row by row.
// A polyline's segments overlap at their shared end points, which gives round joins.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gdi/Rasterizers.h"

namespace platform::gdi {
namespace {

// ceil for values well inside the int64 range, without a library call.
int64_t Ceil(double v) {
    const int64_t t = static_cast<int64_t>(v);
    return static_cast<double>(t) < v ? t + 1 : t;
}

}  // namespace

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
    // Spans are cut to a little beyond the clip box before they become integers.
    const double clampLo = static_cast<double>(s.x0) - 2.0;
    const double clampHi = static_cast<double>(s.x1) + 2.0;

    // The body of the capsule (points within r of the line whose projection falls on the
    // segment) meets row py in an interval whose ends move linearly with py:
    //   within r of the line:  centre c0 + py * cs, half width hw   (dy != 0)
    //   projection on segment: from d0 + py * ds to that + dk       (dx != 0)
    // Each row is evaluated on its own, so a band gives the same pixels as the whole sheet.
    const bool body = len2 > 0;
    const bool horizontal = dy == 0, vertical = dx == 0;
    double c0 = 0, cs = 0, hw = 0, d0 = 0, ds = 0, dkLo = 0, dkHi = 0;
    if (body && !horizontal) {
        cs = dx / dy;
        c0 = ax + (0.5 - ay) * cs;
        hw = std::fabs(rLen / dy);
    }
    if (body && !vertical) {
        ds = -dy / dx;
        d0 = ax + (0.5 - ay) * ds;
        const double dk = len2 / dx;
        dkLo = std::min(0.0, dk);
        dkHi = std::max(0.0, dk);
    }
    for (int64_t py = rowA; py <= rowB; ++py) {
        const double fy = static_cast<double>(py);
        const double yc = fy + 0.5;
        double lo = inf, hi = -inf;
        const double ea = yc - ay;
        const double eb = yc - by;
        if (ea * ea <= r2) {
            const double h = std::sqrt(r2 - ea * ea);
            lo = ax - h;
            hi = ax + h;
        }
        if (eb * eb <= r2) {
            const double h = std::sqrt(r2 - eb * eb);
            lo = std::min(lo, bx - h);
            hi = std::max(hi, bx + h);
        }
        if (body) {
            double pLo, pHi;
            bool inBody = true;
            if (!horizontal) {
                const double c = c0 + fy * cs;
                pLo = c - hw;
                pHi = c + hw;
            } else {
                pLo = -inf;
                pHi = inf;
                inBody = std::fabs(ea * dx) <= rLen;
            }
            if (!vertical) {
                const double d = d0 + fy * ds;
                pLo = std::max(pLo, d + dkLo);
                pHi = std::min(pHi, d + dkHi);
            } else {
                inBody = inBody && ea * dy >= 0 && ea * dy <= len2;
            }
            if (inBody && pLo <= pHi) {
                lo = std::min(lo, pLo);
                hi = std::max(hi, pHi);
            }
        }
        if (!(lo <= hi)) {
            continue;
        }
        lo = std::clamp(lo, clampLo, clampHi);
        hi = std::clamp(hi, clampLo, clampHi);
        s.ClippedSpan(py, Ceil(lo - 0.5), Ceil(hi - 0.5) - 1);
    }
}

}  // namespace platform::gdi
