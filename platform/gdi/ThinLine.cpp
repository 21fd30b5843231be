// One-pixel lines by Bresenham stepping, started at the first visible pixel.
#include <algorithm>
#include <cstdlib>

#include "platform/gdi/IntMath.h"
#include "platform/gdi/Rasterizers.h"

namespace platform::gdi {
namespace {

using i128 = __int128;

// Minor coordinate of step k: v0 + floor((2 k dv + m) / (2 m)).
struct MinorAt {
    int64_t v0, dv, m;
    int64_t operator()(int64_t k) const {
        return v0 + static_cast<int64_t>(FloorDiv(i128{2} * k * dv + m, i128{2} * m));
    }
};

// First k in [lo, hi] with pred(k) true for a predicate false...true; hi + 1 when none.
template <class Pred>
int64_t FirstTrue(int64_t lo, int64_t hi, Pred pred) {
    int64_t a = lo, b = hi + 1;
    while (a < b) {
        const int64_t mid = a + (b - a) / 2;
        if (pred(mid)) {
            b = mid;
        } else {
            a = mid + 1;
        }
    }
    return a;
}

}  // namespace

void RasterThinLine(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (s.Empty()) {
        return;
    }
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    if (dx == 0 && dy == 0) {
        return;
    }
    // Cheap rejection by the bounding box.
    if ((x0 < s.x0 && x1 < s.x0) || (x0 > s.x1 && x1 > s.x1) || (y0 < s.y0 && y1 < s.y0) ||
        (y0 > s.y1 && y1 > s.y1)) {
        return;
    }
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t u0 = xMajor ? x0 : y0;
    const int64_t du = xMajor ? dx : dy;
    const int64_t v0 = xMajor ? y0 : x0;
    const int64_t dv = xMajor ? dy : dx;
    const int64_t m = std::llabs(du);
    const int64_t su = du > 0 ? 1 : -1;
    const int64_t uLo = xMajor ? s.x0 : s.y0, uHi = xMajor ? s.x1 : s.y1;
    const int64_t vLo = xMajor ? s.y0 : s.x0, vHi = xMajor ? s.y1 : s.x1;

    // Steps k = 0 .. m-1 put a pixel at u0 + su k.
    int64_t kA = 0, kB = m - 1;
    if (su > 0) {
        kA = std::max(kA, uLo - u0);
        kB = std::min(kB, uHi - u0);
    } else {
        kA = std::max(kA, u0 - uHi);
        kB = std::min(kB, u0 - uLo);
    }
    if (kA > kB) {
        return;
    }
    const MinorAt minor{v0, dv, m};
    const int64_t vA = minor(kA), vB = minor(kB);
    const bool inside = vA >= vLo && vA <= vHi && vB >= vLo && vB <= vHi;
    if (!inside) {
        if (dv >= 0) {
            kA = FirstTrue(kA, kB, [&](int64_t k) { return minor(k) >= vLo; });
            kB = FirstTrue(kA, kB, [&](int64_t k) { return minor(k) > vHi; }) - 1;
        } else {
            kA = FirstTrue(kA, kB, [&](int64_t k) { return minor(k) <= vHi; });
            kB = FirstTrue(kA, kB, [&](int64_t k) { return minor(k) < vLo; }) - 1;
        }
        if (kA > kB) {
            return;
        }
    }

    // Error term: num = 2 k dv + m = v' * den + r with 0 <= r < den.
    const int64_t den = 2 * m;
    const i128 num = i128{2} * kA * dv + m;
    const i128 q = FloorDiv(num, i128{den});
    int64_t v = v0 + static_cast<int64_t>(q);
    int64_t r = static_cast<int64_t>(num - q * den);
    const int64_t step = 2 * dv;
    int64_t u = u0 + su * kA;
    int64_t count = kB - kA + 1;

    if (xMajor) {
        // Runs of pixels on one row become spans.
        int64_t runStart = u;
        while (true) {
            --count;
            const int64_t prevV = v;
            r += step;
            if (r >= den) {
                r -= den;
                ++v;
            } else if (r < 0) {
                r += den;
                --v;
            }
            if (count == 0 || v != prevV) {
                const int64_t a = su > 0 ? runStart : u;
                const int64_t b = su > 0 ? u : runStart;
                s.Span(prevV, a, b);
                if (count == 0) {
                    break;
                }
                runStart = u + su;
            }
            u += su;
        }
    } else {
        for (; count > 0; --count) {
            s.Pixel(v, u);
            r += step;
            if (r >= den) {
                r -= den;
                ++v;
            } else if (r < 0) {
                r += den;
                --v;
            }
            u += su;
        }
    }
}

}  // namespace platform::gdi
