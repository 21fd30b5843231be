// Pattern lines of hatches: families of parallel dashed lines cut to the boundary rings
// (even-odd: a point is inside when a ray from it crosses the rings an odd number of times).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace dwgkit {

struct HatchPoint {
    double x = 0, y = 0;
};

// One family: lines through base + k * offset (k integer) running along dir; dashes are
// measured in units of dir (positive dash, negative gap, zero dot; empty for solid lines).
struct PatternFamily {
    double baseX = 0, baseY = 0, dirX = 1, dirY = 0, offX = 0, offY = 1;
    std::vector<double> dashes;
};

// Emits the pieces of the family inside the rings (a dot with equal ends). budget is the
// number of lines and pieces still allowed; false when the family needs more (too dense
// to draw as lines), in which case it may have emitted part of itself.
bool PatternSegments(const std::vector<std::vector<HatchPoint>>& rings, const PatternFamily& f,
                     std::size_t& budget, const std::function<void(HatchPoint, HatchPoint)>& emit);

}  // namespace dwgkit
