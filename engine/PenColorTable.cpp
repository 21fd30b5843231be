#include "engine/PenColorTable.h"

#include <cstddef>

namespace {

// Levels of the dominant component of each hue, brightest first.
constexpr int kLevels[5] = {255, 166, 128, 76, 38};

// Half-way between v and level, halves rounded up.
uint8_t HalfWay(int v, int level) {
    return static_cast<uint8_t>((v + level + 1) / 2);
}

// A colour of full saturation at hue degrees with the dominant component at level; the
// rising and falling components are cut to whole values.
PenColor HueColor(int degrees, int level) {
    const int sector = degrees / 60;
    const int within = degrees % 60;
    const int rising = level * within / 60;
    const int falling = level * (60 - within) / 60;
    int r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = level, g = rising, b = 0;
            break;
        case 1:
            r = falling, g = level, b = 0;
            break;
        case 2:
            r = 0, g = level, b = rising;
            break;
        case 3:
            r = 0, g = falling, b = level;
            break;
        case 4:
            r = rising, g = 0, b = level;
            break;
        default:
            r = level, g = 0, b = falling;
            break;
    }
    return PenColor{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

std::array<PenColor, 256> BuildTable() {
    std::array<PenColor, 256> t{};
    t[0] = {0, 0, 0};
    t[1] = {255, 0, 0};
    t[2] = {255, 255, 0};
    t[3] = {0, 255, 0};
    t[4] = {0, 255, 255};
    t[5] = {0, 0, 255};
    t[6] = {255, 0, 255};
    t[7] = {255, 255, 255};
    t[8] = {152, 152, 152};
    t[9] = {192, 192, 192};
    for (int k = 0; k < 24; ++k) {
        for (int l = 0; l < 5; ++l) {
            const int level = kLevels[l];
            const PenColor c = HueColor(15 * k, level);
            const int index = 10 + 10 * k + 2 * l;
            t[static_cast<std::size_t>(index)] = c;
            t[static_cast<std::size_t>(index + 1)] =
                PenColor{HalfWay(c.red, level), HalfWay(c.green, level), HalfWay(c.blue, level)};
        }
    }
    const uint8_t greys[6] = {84, 118, 152, 187, 221, 255};
    for (int i = 0; i < 6; ++i) {
        t[static_cast<std::size_t>(250 + i)] = PenColor{greys[i], greys[i], greys[i]};
    }
    return t;
}

}  // namespace

const std::array<PenColor, 256>& PenColorTable() {
    static const std::array<PenColor, 256> table = BuildTable();
    return table;
}
