// The polygon buffer that carries the edges of HPGL polygons to the hatch builder.
//
// Elements come in pairs, each pair one edge (millimetres, angles in radians):
//   line edge:          {x1, y1, 0}          {x2, y2, 0}
//   arc edge:           {cx, cy, r}          {start, end, 0}   (counter-clockwise)
//   subpath separator:  {0, 0, 0}            {0, 0, 10.0}
#pragma once

#include <cmath>
#include <vector>

struct HpglPolygonElement {
    double x = 0, y = 0, flag = 0;
};

using HpglPolygonBuffer = std::vector<HpglPolygonElement>;

// Flag of the second element of a separator pair.
constexpr double kHpglSeparatorFlag = 10.0;

// A pair whose second flag is at least 1.0 ends a subpath.
inline bool HpglIsSeparator(const HpglPolygonElement& second) {
    return second.flag >= 1.0;
}
// A pair whose first flag is at least 0.00001 in magnitude is an arc edge.
inline bool HpglIsArcEdge(const HpglPolygonElement& first) {
    return std::fabs(first.flag) >= 0.00001;
}
