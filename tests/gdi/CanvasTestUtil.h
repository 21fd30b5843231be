// Helpers of the canvas tests: bitmaps as ASCII art ('#' black, '.' white).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/Bitmap.h"

namespace platform::gdi::test {

inline std::vector<std::string> Art(const Bitmap& bitmap) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            row += bitmap.Pixel(x, y) == Color::Black ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::string Joined(const std::vector<std::string>& rows) {
    std::string all;
    for (const std::string& row : rows) {
        all += row + "\n";
    }
    return all;
}

// Compares the pixels (not the padding) of two bitmaps of equal size.
inline bool SamePixels(const Bitmap& a, const Bitmap& b) {
    return Art(a) == Art(b);
}

}  // namespace platform::gdi::test
