// A 44 x 34 inch sheet at 400 dpi (17,600 x 13,600 pixels, 1 bit) saved as CALS and
// read back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/imgcodecs/CodecTestUtil.h"

using namespace codectest;

namespace {

// A drawing-like sheet: a frame, a grid of lines, a diagonal and a few filled boxes.
void SheetRow(int y, int width, std::vector<uint8_t>& row) {
    // A set bit is palette index 1, which the test's header makes white, so the row starts all
    // white and drawing black means clearing bits.
    std::fill(row.begin(), row.end(), 0xff);
    auto black = [&](int x0, int x1) {
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
            // Pixels are packed eight to a byte, most significant bit first: x = 10 clears mask
            // 0x20 in byte 1. The bounds in the loop clip spans that run off either edge, such as
            // the diagonal near x = 0.
            row[size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
        }
    };
    // The top 40 rows, the bottom 40 rows (13,560 to 13,599 of the 13,600-row sheet) and three
    // rows in every 800 are solid black.
    if (y < 40 || y >= 13560 || y % 800 < 3) {
        black(0, width);
        return;
    }
    black(0, 40);
    black(width - 40, width);
    for (int x = 1000; x < width; x += 1000) {
        black(x, x + 2);
    }
    // The diagonal column grows with y: y = 6,800 gives 6,800 * 17,600 / 13,600 = 8,800. The
    // largest product, 13,599 * 17,600, still fits in an int.
    const int d = y * width / 13600;
    black(d - 2, d + 2);
    // Boxes 600 pixels wide appear in rows whose 400-row band index leaves 2 mod 5, for example
    // rows 800 to 1,199. They slide right with y % 3000.
    if ((y / 400) % 5 == 2) {
        black(2000 + (y % 3000), 2600 + (y % 3000));
    }
}

TEST(Sheet, CalsOfALargeSheetReadsBackIdentical) {
    IMGLOW_reset();
    const int width = 17600, height = 13600;
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biSizeImage = uint32_t(imgk_row_bytes(width, 1) * height);
    // Both fields are set to the bare number 400, and the read-back check expects that same number
    // again.
    h.biXPelsPerMeter = h.biYPelsPerMeter = 400;
    // Only index 1 is set, to white; index 0 stays zeroed from the value-initialised header.
    h.palette[1] = {255, 255, 255, 0};
    const int image = IMG_create_bitmap(&h, 0xff);
    ASSERT_GE(image, 0);
    const int rowBytes = int(imgk_row_bytes(width, 1));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < height; ++y) {
        SheetRow(y, width, row);
        ASSERT_GE(IMGLOW_put_row(image, y, row.data(), rowBytes), 0);
    }
    const auto path = TempFile("sheet.cal");
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), IMGTYPE_CAL), 0);
    // The source bitmap is released before reading, so the second image can come only from the
    // saved file.
    IMG_delete_bitmap(image);

    const int back = IMG_decompress_bitmap(path.c_str());
    ASSERT_GE(back, 0) << "read gave " << back;
    ImgKitHeader r = HeaderOf(back);
    EXPECT_EQ(r.biWidth, width);
    EXPECT_EQ(r.biHeight, height);
    EXPECT_EQ(r.biBitCount, 1);
    EXPECT_EQ(r.biXPelsPerMeter, 400);
    std::vector<uint8_t> got(static_cast<size_t>(rowBytes));
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        SheetRow(y, width, row);
        IMGLOW_get_row(back, y, got.data(), rowBytes);
        // Only the 2,200 bytes that hold pixels are compared; any row padding that imgk_row_bytes
        // adds is ignored.
        if (std::memcmp(row.data(), got.data(), size_t((width + 7) / 8)) != 0) {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    IMG_delete_bitmap(back);
}

}  // namespace
