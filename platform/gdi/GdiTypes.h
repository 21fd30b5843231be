// Small value types shared by the canvas: colours, points, rectangles, pens, brushes.
#pragma once

#include <cstdint>

namespace platform::gdi {

// A 1-bit canvas knows two colours; in the bitmap bits 1 is white and 0 is black.
enum class Color : uint8_t { Black = 0, White = 1 };

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Left and top inside, right and bottom outside, as rectangles are everywhere on the canvas.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class PenStyle : uint8_t { Solid, Null };

// Width in pixels: 0 and 1 draw one-pixel lines, wider pens round caps and joins.
struct Pen {
    PenStyle style = PenStyle::Solid;
    int32_t width = 1;
    Color color = Color::Black;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// How overlapping contours fill: Winding (nonzero, the canvas default) or Alternate
// (even-odd).
enum class FillMode : uint8_t { Winding, Alternate };

enum class BrushStyle : uint8_t { Solid, Null };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    Color color = Color::White;
    friend bool operator==(const Brush&, const Brush&) = default;
};

}  // namespace platform::gdi
