// The span rasterizers behind the device context. All take sheet coordinates (int32 range),
// compute in 64-bit (128-bit where products may overflow) and clip analytically to the
// surface, so coordinates far outside the band cost no more than ones inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"

namespace platform::gdi {

// One-pixel line: the pixels of the Bresenham line from (x0, y0) to (x1, y1), the first pixel
// drawn and the last left out. Along the major axis every step sets one pixel whose minor
// coordinate is the exact line position rounded half up, so a line and its reverse (and any
// clipped part of it) pick the same pixels.
void RasterThinLine(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// The round tip of a pen width pixels wide, centred on a pixel centre: for each row offset v
// from Top() to Bottom(), the column offsets first..last of the pixels whose centres lie
// within width / 2 of the centre (the right end of each row left out; first > last: none).
// Tips up to kTableWidth are a table made once; wider ones work their rows out as asked.
class PenTip {
public:
    static constexpr int32_t kTableWidth = 1024;
    struct Row {
        int64_t first, last;
    };

    PenTip() = default;
    explicit PenTip(int32_t width);
    int32_t Width() const { return width_; }
    int64_t Top() const { return -(width_ / 2); }
    int64_t Bottom() const { return (int64_t{width_} + 1) / 2 - 1; }
    // Row v, Top() <= v <= Bottom().
    Row RowAt(int64_t v) const {
        return rows_.empty() ? Compute(v) : rows_[static_cast<size_t>(v - Top())];
    }

private:
    Row Compute(int64_t v) const;

    int32_t width_ = 0;
    std::vector<Row> rows_;
};

// Round-capped stroke of the segment (x0, y0)-(x1, y1) with the pen whose tip is given: every
// pixel whose centre lies within width / 2 of the segment through the pixel centres of its end
// points, edges half open (left and top in). A zero-length segment draws a round dot.
void RasterWideSegment(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                       const PenTip& tip);

// Scratch storage of the polygon filler, kept by the caller to spare allocations.
struct PolygonScratch {
    struct Edge {
        int64_t rowStart, rowEnd;  // rows rowStart..rowEnd-1
        int64_t q, r;              // first covered pixel column and its remainder
        int64_t qStep, rStep, den;
        int32_t dir;
    };
    std::vector<Edge> edges;
    std::vector<uint32_t> order;
    std::vector<uint32_t> active;
    std::vector<std::pair<int64_t, int32_t>> crossings;
};

// Fills the contours (counts[i] points each, each implicitly closed): under the winding rule a
// pixel is filled when the winding number around its centre is not zero, under the alternate
// rule when it is odd (edges half open: left and top in, right and bottom out). Counts below 2
// contribute nothing.
void RasterPolygonFill(const Surface& s, const Point* points, const int32_t* counts,
                       size_t contours, FillMode mode, PolygonScratch& scratch);

}  // namespace platform::gdi
