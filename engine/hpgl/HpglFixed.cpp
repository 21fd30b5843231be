#include "engine/hpgl/HpglFixed.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/hpgl/HpglReader.h"

namespace {

using Wide = __int128;

HpglFixed Saturate(Wide v) {
    constexpr Wide hi = std::numeric_limits<HpglFixed>::max();
    constexpr Wide lo = std::numeric_limits<HpglFixed>::min();
    return static_cast<HpglFixed>(v > hi ? hi : (v < lo ? lo : v));
}

Wide Abs(HpglFixed v) {
    return v < 0 ? -static_cast<Wide>(v) : static_cast<Wide>(v);
}

struct Tables {
    std::array<HpglFixed, 46> cos{}, sin{}, tan{};
    Tables() {
        const double rad = 3.14159265358979323846 / 180.0;
        for (int k = 0; k <= 45; ++k) {
            cos[k] = static_cast<HpglFixed>(std::cos(k * rad) * 10000.0);
            sin[k] = static_cast<HpglFixed>(std::sin(k * rad) * 10000.0);
            tan[k] = static_cast<HpglFixed>(std::tan(k * rad) * 10000.0);
        }
        tan[45] = 10000;
    }
};

const Tables& T() {
    static const Tables t;
    return t;
}

struct Octant {
    int sign;
    HpglFixed base;
    bool swap;
    int cosSign, sinSign;
};
constexpr Octant kOctants[8] = {
    {+1, 0, false, +1, +1},       {-1, 900000, true, +1, +1},   {+1, 900000, true, -1, +1},
    {-1, 1800000, false, -1, +1}, {+1, 1800000, false, -1, -1}, {-1, 2700000, true, -1, -1},
    {+1, 2700000, true, +1, -1},  {-1, 3600000, false, +1, -1},
};

void SinCos(HpglFixed angle, HpglFixed* c, HpglFixed* s) {
    HpglFixed a = angle % kHpglFullTurn;
    if (a < 0) {
        a += kHpglFullTurn;
    }
    const Octant& o = kOctants[a / 450000];
    HpglFixed d = (a % 900000) / 10000;
    if (d > 45) {
        d = 90 - d;
    }
    const Tables& t = T();
    *c = o.cosSign * (o.swap ? t.sin[d] : t.cos[d]);
    *s = o.sinSign * (o.swap ? t.cos[d] : t.sin[d]);
}

}  // namespace

HpglFixed HpglMulDiv(HpglFixed x, HpglFixed y) {
    Wide r = Abs(x) * Abs(y) / 10000;
    return Saturate(((x < 0) != (y < 0)) ? -r : r);
}

HpglFixed HpglDiv(HpglFixed a, HpglFixed b) {
    if (b == 0) {
        return 0;
    }
    Wide r = Abs(a) * 10000 / Abs(b);
    return Saturate(((a < 0) != (b < 0)) ? -r : r);
}

const HpglFixed* HpglCosTable() {
    return T().cos.data();
}
const HpglFixed* HpglSinTable() {
    return T().sin.data();
}
const HpglFixed* HpglTanTable() {
    return T().tan.data();
}

HpglFixed HpglCos(HpglFixed angle) {
    HpglFixed c, s;
    SinCos(angle, &c, &s);
    return c;
}

HpglFixed HpglSin(HpglFixed angle) {
    HpglFixed c, s;
    SinCos(angle, &c, &s);
    return s;
}

HpglFixed HpglAtan(HpglFixed x, HpglFixed y) {
    if (x == 0 && y == 0) {
        return 0;
    }
    HpglFixed ax =
        static_cast<HpglFixed>(std::min<Wide>(Abs(x), std::numeric_limits<HpglFixed>::max()));
    HpglFixed ay =
        static_cast<HpglFixed>(std::min<Wide>(Abs(y), std::numeric_limits<HpglFixed>::max()));
    int octant = 0;
    if (y < 0) {
        octant = 4;
    }
    if (x < 0 && y >= 0) {
        octant = 3;
    }
    if (x >= 0 && y < 0) {
        octant = 7;
    }
    if (ax < ay) {
        std::swap(ax, ay);
        octant ^= 1;
    }
    const HpglFixed t = HpglDiv(ay, ax);
    const HpglFixed* tab = T().tan.data();
    int lo = 0, hi = 45, k = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (t < tab[mid]) {
            hi = mid - 1;
        } else if (t > tab[mid]) {
            lo = mid + 1;
        } else {
            k = mid;
            break;
        }
    }
    if (k < 0) {
        // lo passed hi: the nearer of the two neighbours, a tie goes to lo.
        if (hi < 0) {
            k = lo;
        } else if (lo > 45) {
            k = hi;
        } else {
            k = (t - tab[hi] < tab[lo] - t) ? hi : lo;
        }
    }
    const Octant& o = kOctants[octant];
    return o.sign * k * 10000 + o.base;
}

void HpglVectorPolar(HpglPoint v, HpglFixed* length, HpglFixed* angle) {
    *angle = HpglAtan(v.x, v.y);
    // The length is the exact Euclidean one: dividing by the one-degree table cosine
    // loses most of the length near 90 and 270 degrees.
    double len = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
    *length =
        len >= 9.2e18 ? std::numeric_limits<HpglFixed>::max() : static_cast<HpglFixed>(len + 0.5);
}

HpglPoint HpglPolarPoint(HpglPoint centre, HpglFixed radius, HpglFixed angle) {
    HpglFixed c, s;
    SinCos(angle, &c, &s);
    HpglPoint p;
    p.x = Saturate(static_cast<Wide>(centre.x) + HpglMulDiv(c, radius));
    p.y = Saturate(static_cast<Wide>(centre.y) + HpglMulDiv(s, radius));
    return p;
}

void HpglNormaliseArc(HpglFixed* start, HpglFixed* sweep) {
    *start = *start % kHpglFullTurn;
    if (*sweep > kHpglFullTurn || *sweep < -kHpglFullTurn) {
        *sweep = kHpglFullTurn;
    }
}

HpglFixed HpglChordAngle(HpglState& s, HpglFixed sweep, HpglFixed minimum) {
    HpglFixed chord = 50000;
    if (HpglNumberAhead(s)) {
        HpglFixed v = 0;
        if (HpglParseWhole(s, &v)) {
            chord = v * 10;
        }
    }
    HpglFixed c = chord < 0 ? -chord : chord;
    c %= kHpglFullTurn;
    if (c < minimum) {
        return minimum;
    }
    if (c == 0) {
        return 0;
    }
    if (sweep % c == 0) {
        return c;
    }
    for (HpglFixed k = c - 10000; k > minimum && k > 0; k -= 10000) {
        if (sweep % k == 0) {
            return k;
        }
    }
    return c;
}

HpglFixed HpglRound32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    v += 0.5;
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return -2147483648LL;
    }
    return static_cast<HpglFixed>(std::trunc(v));
}

HpglFixed HpglTrunc32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return -2147483648LL;
    }
    return static_cast<HpglFixed>(std::trunc(v));
}
