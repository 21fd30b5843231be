// Pixel indexes of packed rows: the leftmost pixel in the most significant bits.
#include "imaging/PackedPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(PackedPixels, IndexesSitMostSignificantFirst) {
    const struct {
        int bits;
        std::vector<uint8_t> row;
        std::vector<unsigned> indexes;
    } cases[] = {
        {1, {0xA5, 0x80}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 0}},
        {4, {0x1F, 0xE2}, {1, 15, 14, 2}},
        {8, {7, 255, 0}, {7, 255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<uint8_t> built(c.row.size(), c.bits == 1 ? 0x55 : 0x99);  // noise to clear
        for (int x = 0; x < int(c.indexes.size()); ++x) {
            EXPECT_EQ(imgkit::PixelIndex(c.row.data(), x, c.bits), c.indexes[size_t(x)]) << x;
            imgkit::SetPixelIndex(built.data(), x, c.bits, c.indexes[size_t(x)]);
        }
        for (int x = 0; x < int(c.indexes.size()); ++x) {
            EXPECT_EQ(imgkit::PixelIndex(built.data(), x, c.bits), c.indexes[size_t(x)]) << x;
        }
    }
    // Setting one pixel leaves its neighbours in the byte alone; a 4-bit value is cut to 4.
    uint8_t row[2] = {0xFF, 0x00};
    imgkit::SetPixelIndex(row, 3, 1, 0);
    imgkit::SetPixelIndex(row, 3, 4, 0x1A);
    EXPECT_EQ(row[0], 0xEF);
    EXPECT_EQ(row[1], 0x0A);
}

}  // namespace
