// Colour indexes of drawings and their RGB values as the drawing builder uses them.
#pragma once

#include <array>
#include <cstdint>

struct RgbColor {
    std::uint8_t r, g, b;
};

// The 256 colours by colour index; entry 0 is white and entry 7 black.
extern const std::array<RgbColor, 256> EntityColorTable;

// A packed colour value: red in the low byte, then green, then blue.
constexpr std::int32_t PackRgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// The colour index nearest to a packed colour (sum of the three channel distances, first
// index of the smallest sum); -1 (BYLAYER) gives 256.
int NearestColorIndex(std::int32_t colour);

// Entry of a colour index of any value: BYLAYER (256), BYBLOCK (0) and negative
// (switched-off) indexes never reach past the table; 256 and above give entry 7.
RgbColor ColorOfIndex(int index);
