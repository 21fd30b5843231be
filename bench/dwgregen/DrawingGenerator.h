// A large drawing of mixed entity kinds made from a seed: lines, arcs, circles, ellipses,
// polylines with bulges and widths, splines, solids, text, block inserts, solid and
// patterned hatches, spread over a sheet of the given size in drawing units.
#pragma once

#include <cstdint>
#include <memory>

#include "dwgkit/Drawing.h"

namespace dwgregen_bench {

std::unique_ptr<dwgkit::Drawing> MakeDrawing(std::uint32_t seed, std::size_t entities, double width,
                                             double height);

}  // namespace dwgregen_bench
