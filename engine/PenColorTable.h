// The 256 colours of the drawing colour indices (the standard AutoCAD Color Index palette):
// the colours of a drawing's pens and brushes and of the pen table's swatches.
#pragma once

#include <array>
#include <cstdint>

struct PenColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const PenColor&, const PenColor&) = default;
};

// Index = colour index 0..255.
const std::array<PenColor, 256>& PenColorTable();
