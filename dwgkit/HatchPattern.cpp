#include "dwgkit/HatchPattern.h"

#include <algorithm>
#include <cmath>

namespace dwgkit {

namespace {

bool Finite(double v) {
    return std::isfinite(v) && std::fabs(v) < 1e150;
}

}  // namespace

bool PatternSegments(const std::vector<std::vector<HatchPoint>>& rings, const PatternFamily& f,
                     std::size_t& budget, const std::function<void(HatchPoint, HatchPoint)>& emit) {
    const double nx = -f.dirY, ny = f.dirX;  // normal to the lines
    const double dd = f.dirX * f.dirX + f.dirY * f.dirY;
    const double step = nx * f.offX + ny * f.offY;  // distance between lines, along the normal
    if (!(dd > 0) || !Finite(dd) || !Finite(step) || !Finite(f.baseX) || !Finite(f.baseY))
        return true;
    double vmin = 0, vmax = 0;
    bool any = false;
    for (const auto& r : rings) {
        for (const auto& p : r) {
            const double v = nx * (p.x - f.baseX) + ny * (p.y - f.baseY);
            if (!Finite(v))
                return true;
            vmin = any ? std::min(vmin, v) : v;
            vmax = any ? std::max(vmax, v) : v;
            any = true;
        }
    }
    if (!any)
        return true;
    // Lines closer than a millionth of the boundary's width are no pattern.
    if (!(std::fabs(step) > (vmax - vmin) * 1e-6) || std::fabs(step) < 1e-300)
        return true;
    double k0 = std::ceil(vmin / step), k1 = std::floor(vmax / step);
    if (k0 > k1)
        std::swap(k0, k1);
    if (k1 - k0 + 1 > static_cast<double>(budget))
        return false;

    double total = 0;
    for (double d : f.dashes) {
        if (!Finite(d))
            return true;
        total += std::fabs(d);
    }
    const bool dashed = !f.dashes.empty() && total > 0;

    std::vector<double> cuts;
    for (double k = k0; k <= k1; k += 1) {
        if (budget == 0)
            return false;
        --budget;
        const double px = f.baseX + k * f.offX, py = f.baseY + k * f.offY;
        cuts.clear();
        for (const auto& r : rings) {
            const std::size_t n = r.size();
            for (std::size_t i = 0; i < n && n >= 2; ++i) {
                const HatchPoint& a = r[i];
                const HatchPoint& b = r[(i + 1) % n];
                const double va = nx * (a.x - px) + ny * (a.y - py);
                const double vb = nx * (b.x - px) + ny * (b.y - py);
                if ((va > 0) == (vb > 0))
                    continue;
                const double t = va / (va - vb);
                const double cx = a.x + (b.x - a.x) * t, cy = a.y + (b.y - a.y) * t;
                cuts.push_back(((cx - px) * f.dirX + (cy - py) * f.dirY) / dd);
            }
        }
        std::sort(cuts.begin(), cuts.end());
        auto at = [&](double s) { return HatchPoint{px + s * f.dirX, py + s * f.dirY}; };
        for (std::size_t i = 0; i + 1 < cuts.size(); i += 2) {
            const double a = cuts[i], b = cuts[i + 1];
            if (!(b > a))
                continue;
            if (!dashed) {
                if (budget == 0)
                    return false;
                --budget;
                emit(at(a), at(b));
                continue;
            }
            // Where in the pattern the interval starts: the pattern begins at the line's
            // origin.
            double pos = std::fmod(a, total);
            if (pos < 0)
                pos += total;
            std::size_t e = 0;
            while (e + 1 < f.dashes.size()) {
                const double len = std::fabs(f.dashes[e]);
                if (pos < len || (len == 0 && pos == 0))
                    break;  // inside this element, or on a dot
                pos -= len;
                ++e;
            }
            double s = a;
            while (s < b) {
                // Every element counts against the budget, so that lengths lost in
                // rounding far from the origin cannot keep the walk going.
                if (budget == 0)
                    return false;
                --budget;
                const double d = f.dashes[e];
                const double end = std::min(b, s + (std::fabs(d) - pos));
                if (d > 0)
                    emit(at(s), at(end));
                else if (d == 0)
                    emit(at(s), at(s));
                s = end;
                pos = 0;
                e = (e + 1) % f.dashes.size();
            }
        }
    }
    return true;
}

}  // namespace dwgkit
