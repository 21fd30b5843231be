// Wide pens: each segment is a capsule (a rectangle with two half discs), drawn as one span
// per row. The discs come from the pen's tip table; the rectangle's row ends are stepped from
// row to row with exact integer quotients, so every decision (ties on the pen's edge
// included) is the exact one and a band gets the same pixels as the whole sheet. A
// polyline's segments overlap at their shared end points, which gives round joins.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gdi/IntMath.h"
#include "platform/gdi/Rasterizers.h"

namespace platform::gdi {
namespace {

using i128 = __int128;

// floor(sqrt(n)) for n >= 0.
uint64_t Isqrt(unsigned __int128 n) {
    uint64_t s = n < (static_cast<unsigned __int128>(1) << 104)
                     ? static_cast<uint64_t>(std::sqrt(static_cast<double>(n)))
                     : static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
    auto sq = [](uint64_t v) { return static_cast<unsigned __int128>(v) * v; };
    while (s > 0 && sq(s) > n) {
        --s;
    }
    while (sq(s + 1) <= n) {
        ++s;
    }
    return s;
}

// The whole numbers u of the interval -sqrt(n) / 2 <= u < sqrt(n) / 2 (left end in, right
// end out) are -floorHalf .. belowHalf: floor(sqrt(n) / 2) and ceil(sqrt(n) / 2) - 1.
struct HalfRoot {
    int64_t floorHalf, belowHalf;
};
HalfRoot HalfRootOf(unsigned __int128 n) {
    const uint64_t s = Isqrt(n);
    const bool exactEven = static_cast<unsigned __int128>(s) * s == n && (s & 1) == 0;
    const int64_t half = static_cast<int64_t>(s >> 1);
    return {half, exactEven ? half - 1 : half};
}

// Coordinates and widths small enough for 64-bit arithmetic in every row.
constexpr int64_t kSmallDelta = int64_t{1} << 24;
constexpr int32_t kSmallWidth = 1 << 16;

template <class I>
class Stroke {
public:
    // Segment from A = (x0, y0) to B = A + (dx, dy), dy >= 0 (dy = 0: dx >= 0); pixel
    // centres relative to A's centre are (u, v). Body: 0 <= u dx + v dy <= len2 and
    // |u dy - v dx| <= K with K = width / 2 * sqrt(len2).
    Stroke(const Surface& s, int64_t x0, int64_t y0, int64_t dx, int64_t dy, const PenTip& tip)
        : s_(s), x0_(x0), y0_(y0), dx_(dx), dy_(dy), tip_(tip) {
        const int64_t w = tip.Width();
        len2_ = I{dx} * dx + I{dy} * dy;
        if (len2_ > 0) {
            k_ = HalfRootOf(static_cast<unsigned __int128>(w) * w *
                            static_cast<unsigned __int128>(len2_));
        }
        clipLo_ = I{s.x0 - x0};
        clipHi_ = I{s.x1 - x0};
    }

    // Rows vStart..vEnd: near the ends every part of the capsule may reach a row; between
    // the two tips only the long sides of the body do (its short sides lie within half the
    // width of the ends).
    void Draw(int64_t vStart, int64_t vEnd) {
        const int64_t topEnd = std::min(vEnd, tip_.Bottom());
        const int64_t bottomStart = std::max(vStart, std::max(topEnd + 1, dy_ + tip_.Top()));
        Ends(vStart, topEnd);
        Sides(std::max(vStart, topEnd + 1), std::min(vEnd, bottomStart - 1));
        Ends(bottomStart, vEnd);
    }

private:
    // floor((p + v q) / d) for v = v0, v0 + 1, ... (d > 0), one step per row.
    struct Quotient {
        I value, rem, step, stepRem, d;
        Quotient(I p, I q, I dd, int64_t v0) : d(dd) {
            const I num = p + I{v0} * q;
            value = FloorDiv(num, d);
            rem = num - value * d;
            step = FloorDiv(q, d);
            stepRem = q - step * d;
        }
        void Next() {
            value += step;
            rem += stepRem;
            if (rem >= d) {
                rem -= d;
                ++value;
            }
        }
    };
    // The long sides: lo1 = ceil((v dx - kLo) / dy), hi1 = floor((v dx + kHi) / dy).
    Quotient Lo1(int64_t v) const { return Quotient(I{k_.floorHalf}, I{-dx_}, I{dy_}, v); }
    Quotient Hi1(int64_t v) const { return Quotient(I{k_.belowHalf}, I{dx_}, I{dy_}, v); }

    void Put(int64_t v, I first, I last) const {
        first = std::max(first, clipLo_);
        last = std::min(last, clipHi_);
        if (first <= last) {
            s_.Span(y0_ + v, x0_ + static_cast<int64_t>(first), x0_ + static_cast<int64_t>(last));
        }
    }

    void Sides(int64_t vFrom, int64_t vTo) const {
        if (vFrom > vTo) {
            return;
        }
        Quotient lo = Lo1(vFrom), hi = Hi1(vFrom);
        for (int64_t v = vFrom; v <= vTo; ++v) {
            Put(v, -lo.value, hi.value);
            lo.Next();
            hi.Next();
        }
    }

    void Ends(int64_t vFrom, int64_t vTo) const {
        if (vFrom > vTo) {
            return;
        }
        const bool body = len2_ > 0;
        const bool sides = body && dy_ > 0;
        const bool ends = body && dx_ != 0;
        //   dx > 0: lo2 = ceil(-v dy / dx)             hi2 = floor((len2 - 1 - v dy) / dx)
        //   dx < 0: lo2 = ceil((v dy - len2) / -dx)    hi2 = floor((v dy - 1) / -dx)
        const I adx = ends ? (dx_ < 0 ? I{-dx_} : I{dx_}) : I{1};
        Quotient lo1 = sides ? Lo1(vFrom) : Quotient(0, 0, 1, 0);
        Quotient hi1 = sides ? Hi1(vFrom) : Quotient(0, 0, 1, 0);
        Quotient lo2(dx_ > 0 ? I{0} : len2_, dx_ > 0 ? I{dy_} : I{-dy_}, adx, vFrom);
        Quotient hi2(dx_ > 0 ? len2_ - 1 : I{-1}, dx_ > 0 ? I{-dy_} : I{dy_}, adx, vFrom);
        const int64_t tipTop = tip_.Top(), tipBottom = tip_.Bottom();
        const I unbounded = std::numeric_limits<int64_t>::max();
        for (int64_t v = vFrom; v <= vTo; ++v) {
            I first = unbounded, last = -unbounded;
            if (v >= tipTop && v <= tipBottom) {
                const PenTip::Row r = tip_.RowAt(v);
                if (r.first <= r.last) {
                    first = r.first;
                    last = r.last;
                }
            }
            if (v - dy_ >= tipTop && v - dy_ <= tipBottom) {
                const PenTip::Row r = tip_.RowAt(v - dy_);
                if (r.first <= r.last) {
                    first = std::min(first, I{dx_} + r.first);
                    last = std::max(last, I{dx_} + r.last);
                }
            }
            if (body) {
                // A level body covers its rows whole (every row here is within the pen);
                // an upright one the rows 0 <= v <= dy.
                I bFirst = sides ? -lo1.value : -unbounded;
                I bLast = sides ? hi1.value : unbounded;
                if (ends) {
                    bFirst = std::max(bFirst, -lo2.value);
                    bLast = std::min(bLast, hi2.value);
                } else if (v < 0 || v > dy_) {
                    bLast = bFirst - 1;
                }
                if (bFirst <= bLast) {
                    first = std::min(first, bFirst);
                    last = std::max(last, bLast);
                }
                lo1.Next();
                hi1.Next();
                lo2.Next();
                hi2.Next();
            }
            Put(v, first, last);
        }
    }

    const Surface& s_;
    int64_t x0_, y0_, dx_, dy_;
    const PenTip& tip_;
    I len2_ = 0;
    HalfRoot k_{0, 0};
    I clipLo_ = 0, clipHi_ = 0;
};

}  // namespace

PenTip::PenTip(int32_t width) : width_(std::max(width, 0)) {
    if (width_ <= kTableWidth) {
        rows_.resize(static_cast<size_t>(Bottom() - Top() + 1));
        for (int64_t v = Top(); v <= Bottom(); ++v) {
            rows_[static_cast<size_t>(v - Top())] = Compute(v);
        }
    }
}

PenTip::Row PenTip::Compute(int64_t v) const {
    // Pixel centres (u, v) with 4 (u^2 + v^2) <= width^2, the right end left out.
    const int64_t w = width_;
    const int64_t n = w * w - 4 * v * v;
    if (n <= 0) {
        return Row{0, -1};
    }
    const HalfRoot h = HalfRootOf(static_cast<unsigned __int128>(n));
    return Row{-h.floorHalf, h.belowHalf};
}

void RasterWideSegment(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                       const PenTip& tip) {
    if (s.Empty() || tip.Width() <= 0) {
        return;
    }
    // The top end first (the left one on a level segment): the pixels do not depend on the
    // direction.
    if (y1 < y0 || (y1 == y0 && x1 < x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t dx = x1 - x0, dy = y1 - y0;
    // Rows whose centres lie in [top, bottom) of the capsule, cut to the surface.
    const int64_t vStart = std::max(tip.Top(), s.y0 - y0);
    const int64_t vEnd = std::min(dy + tip.Bottom(), s.y1 - y0);
    const int64_t half = tip.Width() / 2 + 1;
    if (vStart > vEnd || std::max(x0, x1) + half < s.x0 || std::min(x0, x1) - half > s.x1) {
        return;
    }
    const bool small =
        dx > -kSmallDelta && dx < kSmallDelta && dy < kSmallDelta && tip.Width() < kSmallWidth;
    if (small) {
        Stroke<int64_t>(s, x0, y0, dx, dy, tip).Draw(vStart, vEnd);
    } else {
        Stroke<i128>(s, x0, y0, dx, dy, tip).Draw(vStart, vEnd);
    }
}

}  // namespace platform::gdi
