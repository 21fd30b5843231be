// The hatch chain layout: how a host that builds hatches writes their boundary paths and
// seed points into block chains, and how the toolkit reads them. Defined here only.
//
// Boundary chain, per path in order (the path count travels in the entity record):
//   long   path flags (1 external, 2 polyline, 16 outermost ...)
//   when the polyline flag (2) is set:
//     byte has-bulge, byte closed, long n, then n times: double x, double y
//     [, double bulge when has-bulge]
//   otherwise:
//     long n (edges), then n edges, each a byte kind followed by
//       1 line:          double x0, y0, x1, y1 (start and end)
//       2 circular arc:  double cx, cy, radius, start angle, end angle (radians),
//                        short counter-clockwise (1) or clockwise (0)
//       3 elliptic arc:  double cx, cy, major axis x, y, minor/major ratio, start, end
//                        (radians), short counter-clockwise
//   long   number of source objects, then that many longs (handles), usually 0
// Seed chain: n times double x, double y.
// All numbers little-endian (BlockChain).
#pragma once

#include <cstdint>
#include <vector>

#include "dwgkit/BlockChain.h"
#include "dwgkit/Entities.h"

namespace dwgkit {

enum HatchChainEdge : std::uint8_t {
    kHatchChainLine = 1,
    kHatchChainArc = 2,
    kHatchChainEllipse = 3,
};

// Writers of the layout's parts.
inline void HatchChainBeginEdgePath(BlockChain& c, std::int32_t flags, std::int32_t edges) {
    c.putLong(flags);
    c.putLong(edges);
}
inline void HatchChainLine(BlockChain& c, double x0, double y0, double x1, double y1) {
    c.putByte(kHatchChainLine);
    c.putDouble(x0);
    c.putDouble(y0);
    c.putDouble(x1);
    c.putDouble(y1);
}
inline void HatchChainArc(BlockChain& c, double cx, double cy, double r, double start, double end,
                          bool ccw) {
    c.putByte(kHatchChainArc);
    c.putDouble(cx);
    c.putDouble(cy);
    c.putDouble(r);
    c.putDouble(start);
    c.putDouble(end);
    c.putShort(ccw ? 1 : 0);
}
inline void HatchChainEndPath(BlockChain& c) {
    c.putLong(0);
}

// Reads pathCount paths; false (with the sound paths kept) when the data ends early or
// holds an unknown edge kind.
bool ReadHatchChain(const BlockChain& boundary, std::int32_t pathCount,
                    std::vector<HatchPath>& paths);
// Reads seed points (pairs of doubles).
void ReadHatchSeeds(const BlockChain& seeds, std::vector<Vec3>& out);

}  // namespace dwgkit
