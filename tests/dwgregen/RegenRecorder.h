// Records what regeneration hands the host: moves, lines, polygons and colours, and the
// drawn strokes (a move followed by lines) as device segments.
#pragma once

#include <vector>

#include "dwgkit/Drawing.h"
#include "dwgkit/Regen.h"

namespace dwgregen_test {

struct Seg {
    int x0, y0, x1, y1;
    double length() const;
};

struct Recorded {
    std::vector<Seg> segs;                   // every lineTo with the pen position before it
    std::vector<std::vector<int>> polygons;  // x, y pairs
    struct Fill {
        std::vector<std::vector<int>> rings;  // x, y pairs
        int flags = 0;
    };
    std::vector<Fill> fills;  // only when asked for
    int moves = 0;
    // Runs of connected segments (a move starts a new run); lengths in device units.
    std::vector<double> runLengths() const;
};

// Regenerates with the view (cx, cy, w, h) into a window (0, 0, size, size); with fills
// set the host takes ring fills (else they come as bridged polygons).
Recorded Record(dwgkit::Drawing& d, double cx, double cy, double w, double h, int size,
                const dwgkit::RegenOptions& opt = {}, bool fills = false);

// A new drawing with a linetype of these dashes; returns its handle.
dwgkit::Handle AddLinetype(dwgkit::Drawing& d, const char* name, std::vector<double> dashes);
dwgkit::Entity& AddEntity(dwgkit::Drawing& d, int type, const char* block = "*MODEL_SPACE");

}  // namespace dwgregen_test
