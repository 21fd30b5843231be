// Every TIFF type code written and read back, at the bit counts it carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/imgkit.h"

namespace {

// One TIFF type code, the bit count of the source image, and the largest channel difference
// allowed.
struct Case {
    int type;
    int bits;
    int tolerance;  // largest channel difference allowed (JPEG only)
};

// Names each instance "type<code>_<bits>bit", so a failing type and depth can be told apart.
std::string Name(const testing::TestParamInfo<Case>& info) {
    return "type" + std::to_string(info.param.type) + "_" + std::to_string(info.param.bits) + "bit";
}

class TiffRoundTrip : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { IMGLOW_reset(); }
    void TearDown() override { IMGLOW_reset(); }
    imgtest::ScratchDir dir_;
};

TEST_P(TiffRoundTrip, PixelsReadBackAsWritten) {
    const Case c = GetParam();
    // The 1 × 1 page covers the smallest possible strip, and 37 and 128 give an odd width and a
    // byte-aligned width.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{37, 23}, {1, 1}, {128, 40}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const int img = imgtest::MakePattern(w, h, c.bits, 300);
        ASSERT_GE(img, 0);
        const std::string path = dir_.Path("rt.tif");
        // Saving to an existing TIFF adds a page, which would break the page count of 1, so any
        // earlier file is removed first.
        std::remove(path.c_str());
        ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), c.type), 0);
        EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), c.type);
        EXPECT_EQ(IMGLOW_get_pages(path.c_str()), 1);
        const int back = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(back, 0);
        ImgKitHeader hb{};
        ASSERT_EQ(IMGLOW_get_bitmap_header(back, &hb), 0);
        EXPECT_EQ(hb.biWidth, w);
        EXPECT_EQ(hb.biHeight, h);
        EXPECT_EQ(hb.biXPelsPerMeter, 300);
        EXPECT_EQ(hb.biYPelsPerMeter, 300);
        // JPEG may return another depth: a 1-bit source comes back as 8-bit grey.
        if (c.type != IMGTYPE_TIF_JPEG) {
            EXPECT_EQ(hb.biBitCount, c.bits);
        }
        EXPECT_LE(imgtest::MaxDifference(img, back), c.tolerance);
        EXPECT_GE(imgtest::MaxDifference(img, back), 0);
        IMG_delete_bitmap(img);
        IMG_delete_bitmap(back);
    }
}

// Three types at four depths give 12 cases, the five fax types give 5 more at 1 bit, and JPEG at
// 24 bits gives one: 18 cases in all.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int type : {IMGTYPE_TIF, IMGTYPE_TIF_LZW, IMGTYPE_TIF_PACKBITS}) {
        for (int bits : {1, 4, 8, 24}) {
            cases.push_back({type, bits, 0});
        }
    }
    for (int type :
         {IMGTYPE_TIF_HUFFMAN, IMGTYPE_TIF_G3, IMGTYPE_TIF_G4, IMGTYPE_TIF_2D, IMGTYPE_TIF_G4_FO}) {
        cases.push_back({type, 1, 0});
    }
    cases.push_back({IMGTYPE_TIF_JPEG, 24, 12});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, TiffRoundTrip, testing::ValuesIn(Cases()), Name);

// Fax compressions take any image as black and white; JPEG takes any image as grey or
// colour.
TEST(TiffConversions, EveryImageFitsEveryTiffType) {
    IMGLOW_reset();
    imgtest::ScratchDir dir;
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = 32;
    h.biHeight = 16;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // The fill value 0xFF leaves every pixel white.
    const int colour = IMG_create_bitmap(&h, 0xFF);  // white
    std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(32, 24)), 0xFF);
    // The first 16 pixels of row 5 become dark, with bytes 30, 10, 10. The fax saves must make
    // these black and leave everything else white.
    for (int x = 0; x < 16; ++x) {
        row[3 * x] = 30;  // dark blue
        row[3 * x + 1] = 10;
        row[3 * x + 2] = 10;
    }
    IMGLOW_put_row(colour, 5, row.data(), static_cast<int>(row.size()));
    for (int type :
         {IMGTYPE_TIF_G4, IMGTYPE_TIF_G3, IMGTYPE_TIF_HUFFMAN, IMGTYPE_TIF_2D, IMGTYPE_TIF_G4_FO}) {
        SCOPED_TRACE(type);
        const std::string path = dir.Path("fax" + std::to_string(type) + ".tif");
        ASSERT_EQ(IMG_save_bitmap(colour, path.c_str(), type), 0);
        const int back = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(back, 0);
        ImgKitHeader hb{};
        IMGLOW_get_bitmap_header(back, &hb);
        EXPECT_EQ(hb.biBitCount, 1);
        // (3,5) lies in the dark run. (20,5) is past it on the same row, and (3,6) is the row
        // below.
        EXPECT_EQ(imgtest::PixelColour(back, 3, 5), 0x000000u);
        EXPECT_EQ(imgtest::PixelColour(back, 20, 5), 0xFFFFFFu);
        EXPECT_EQ(imgtest::PixelColour(back, 3, 6), 0xFFFFFFu);
    }
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        const int img = imgtest::MakePattern(40, 24, bits);
        const std::string path = dir.Path("jpeg" + std::to_string(bits) + ".tif");
        ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_JPEG), 0);
        const int back = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(back, 0);
        ImgKitHeader hb{};
        IMGLOW_get_bitmap_header(back, &hb);
        EXPECT_EQ(hb.biWidth, 40);
        // A 1-bit source is saved as grey and comes back 8-bit. The 4-bit and 8-bit sources come
        // back as 24-bit colour.
        EXPECT_EQ(hb.biBitCount, bits == 1 ? 8 : 24);  // grey from black and white
    }
    IMGLOW_reset();
}

// A 44 x 34 inch sheet at 400 dpi, 1 bit, through TIFF G4.
TEST(TiffLargeSheet, G4SheetReadsBackIdentical) {
    IMGLOW_reset();
    imgtest::ScratchDir dir;
    // 44 × 400 and 34 × 400 pixels, so each row is 2200 bytes before padding.
    const int w = 17600;
    const int h = 13600;
    ImgKitHeader hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 1;
    hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = 400;
    // palette[0] stays zero, which is black, and palette[1] is white. Inking a pixel therefore
    // clears its bit.
    hdr.palette[1] = {255, 255, 255, 0};
    const int img = IMG_create_bitmap(&hdr, 0xFF);
    ASSERT_GE(img, 0);
    const int rowBytes = static_cast<int>(imgk_row_bytes(w, 1));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // A drawing-like sheet: a frame, a grid every 400 rows/columns and a diagonal.
    for (int y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0xFF);
        auto ink = [&](int x) { row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7))); };
        // Eight-row borders at the top and bottom, plus a full line every 400 rows.
        if (y < 8 || y >= h - 8 || y % 400 == 0) {
            for (int x = 0; x < w; ++x) {
                ink(x);
            }
        }
        for (int x = 0; x < w; x += 400) {
            ink(x);
        }
        // The diagonal inks column y × w / h. For example, row 6800 inks column 8800.
        ink(static_cast<int>(int64_t{y} * w / h));
        ink(w - 1);
        IMGLOW_put_row(img, y, row.data(), rowBytes);
    }
    const std::string path = dir.Path("sheet.tif");
    ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_G4), 0);
    const int back = IMG_decompress_bitmap(path.c_str());
    ASSERT_GE(back, 0);
    std::vector<uint8_t> a(static_cast<size_t>(rowBytes)), b(static_cast<size_t>(rowBytes));
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        IMGLOW_get_row(img, y, a.data(), rowBytes);
        IMGLOW_get_row(back, y, b.data(), rowBytes);
        // This counts rows that differ anywhere, padding bytes included.
        differing += a != b;
    }
    EXPECT_EQ(differing, 0);
    IMGLOW_reset();
}

}  // namespace
