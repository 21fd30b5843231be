// Colours of raster inputs as a page shows them: PNG transparency from a tRNS chunk laid
// over white, and two-colour 1-bit images coded for fax by the brightness of their colours.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/imgcodecs/CodecTestUtil.h"

using namespace codectest;

namespace {

class InputColour : public ::testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }
};

// A PNG of one row with the given tRNS chunk: alpha values of palette entries, or the one
// transparent grey level or colour.
struct PngCase {
    const char* name;
    int depth, colorType;
    std::vector<png_color> palette;
    std::vector<png_byte> trnsAlpha;
    png_color_16 trnsColor;
    std::vector<png_byte> row;  // the row as the file holds it
    std::vector<Rgb> want;      // the pixels as read
};

void WritePng(const std::filesystem::path& path, const PngCase& c) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "libpng could not write the test file";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(c.want.size()), 1, c.depth, c.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!c.palette.empty()) {
        png_set_PLTE(png, info, c.palette.data(), int(c.palette.size()));
    }
    png_color_16 colour = c.trnsColor;
    png_set_tRNS(png, info, c.trnsAlpha.empty() ? nullptr : c.trnsAlpha.data(),
                 int(c.trnsAlpha.size()), c.trnsAlpha.empty() ? &colour : nullptr);
    png_write_info(png, info);
    std::vector<png_byte> row = c.row;
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

TEST_F(InputColour, PngTransparencyChunkIsLaidOverWhite) {
    const png_color_16 none{};
    const PngCase cases[] = {
        // Entry 0 transparent, entry 1 half so (blue over white), entry 2 without a value.
        {"palette",
         8,
         PNG_COLOR_TYPE_PALETTE,
         {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}},
         {0, 128},
         none,
         {0, 1, 2},
         {{255, 255, 255}, {127, 127, 255}, {0, 255, 0}}},
        {"palette, 1 bit",
         1,
         PNG_COLOR_TYPE_PALETTE,
         {{0, 0, 0}, {200, 0, 0}},
         {255, 0},
         none,
         {0x40},
         {{0, 0, 0}, {255, 255, 255}}},
        {"grey",
         8,
         PNG_COLOR_TYPE_GRAY,
         {},
         {},
         png_color_16{0, 0, 0, 0, 100},
         {100, 50},
         {{255, 255, 255}, {50, 50, 50}}},
        {"grey, 2 bits",
         2,
         PNG_COLOR_TYPE_GRAY,
         {},
         {},
         png_color_16{0, 0, 0, 0, 1},
         {0x60},
         {{255, 255, 255}, {170, 170, 170}}},
        {"grey, 16 bits",
         16,
         PNG_COLOR_TYPE_GRAY,
         {},
         {},
         png_color_16{0, 0, 0, 0, 0x1234},
         {0x12, 0x34, 0x12, 0x35},
         {{255, 255, 255}, {18, 18, 18}}},
        {"colour",
         8,
         PNG_COLOR_TYPE_RGB,
         {},
         {},
         png_color_16{0, 10, 20, 30, 0},
         {10, 20, 30, 10, 20, 31},
         {{255, 255, 255}, {10, 20, 31}}},
        {"colour, 16 bits",
         16,
         PNG_COLOR_TYPE_RGB,
         {},
         {},
         png_color_16{0, 1000, 2000, 3000, 0},
         {0x03, 0xe8, 0x07, 0xd0, 0x0b, 0xb8, 0xff, 0xff, 0, 0, 0, 0},
         {{255, 255, 255}, {255, 0, 0}}},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = TempFile(std::string("trns_") + std::to_string(&c - cases) + ".png");
        WritePng(path, c);
        const int image = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(image, 0);
        for (std::size_t x = 0; x < c.want.size(); ++x) {
            const Rgb got = PixelColor(image, int(x), 0);
            EXPECT_LE(std::abs(got.r - c.want[x].r), 1) << "pixel " << x;
            EXPECT_LE(std::abs(got.g - c.want[x].g), 1) << "pixel " << x;
            EXPECT_LE(std::abs(got.b - c.want[x].b), 1) << "pixel " << x;
        }
        IMG_delete_bitmap(image);
    }
}

// A 1-bit PCX of 16 x 2 pixels with the header palette's two colours: index 0 on the left
// half, index 1 on the right.
std::vector<uint8_t> TwoColourPcx(Rgb c0, Rgb c1) {
    std::vector<uint8_t> f(128, 0);
    f[0] = 0x0a;
    f[1] = 5;
    f[2] = 1;   // run-length coded
    f[3] = 1;   // bits per pixel
    f[8] = 15;  // xmax
    f[10] = 1;  // ymax
    f[12] = f[14] = 200;
    const Rgb both[] = {c0, c1};
    for (int i = 0; i < 2; ++i) {
        f[size_t(16 + 3 * i)] = uint8_t(both[i].r);
        f[size_t(17 + 3 * i)] = uint8_t(both[i].g);
        f[size_t(18 + 3 * i)] = uint8_t(both[i].b);
    }
    f[65] = 1;  // planes
    f[66] = 2;  // bytes per line
    f[68] = 1;
    for (int y = 0; y < 2; ++y) {
        for (uint8_t b : {uint8_t(0x00), uint8_t(0xff)}) {
            f.push_back(0xc1);  // a run of one byte
            f.push_back(b);
        }
    }
    return f;
}

// Coded for fax (TIFF G4), the lighter of the two colours is the white one, however dark it
// is: red ink on a black page once came out as a black page.
TEST_F(InputColour, TwoColourImageIsCodedByTheBrightnessOfItsColours) {
    struct Case {
        const char* name;
        Rgb c0, c1;
        bool leftWhite;
    } cases[] = {
        {"red on black", {255, 0, 0}, {0, 0, 0}, true},
        {"black on red", {0, 0, 0}, {255, 0, 0}, false},
        {"dark blue and yellow", {0, 0, 120}, {255, 255, 0}, false},
        {"light grey and white", {200, 200, 200}, {255, 255, 255}, false},
        {"white and black", {255, 255, 255}, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pcx = TempFile("two.pcx");
        WriteAll(pcx, TwoColourPcx(c.c0, c.c1));
        const int image = IMG_decompress_bitmap(pcx.c_str());
        ASSERT_GE(image, 0);
        const auto tif = TempFile("two.tif");
        std::filesystem::remove(tif);
        ASSERT_EQ(IMG_save_bitmap(image, tif.c_str(), IMGTYPE_TIF_G4), 0);
        IMG_delete_bitmap(image);
        const int back = IMG_decompress_bitmap(tif.c_str());
        ASSERT_GE(back, 0);
        const int white = c.leftWhite ? 0 : 15, black = 15 - white;
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(PixelColor(back, white, y).r, 255);
            EXPECT_EQ(PixelColor(back, black, y).r, 0);
        }
        IMG_delete_bitmap(back);
        // netpbm reads the page the same way.
        if (HaveTool("/usr/bin/tifftopnm")) {
            const auto pnm = TempFile("two.pnm");
            ASSERT_EQ(RunTool({"/usr/bin/tifftopnm", tif.string()}, pnm.string()), 0);
            int w = 0, h = 0;
            std::vector<Rgb> px;
            ASSERT_TRUE(ReadPnm(pnm, w, h, px));
            ASSERT_EQ(w, 16);
            EXPECT_EQ(px[size_t(white)].r, 255);
            EXPECT_EQ(px[size_t(black)].r, 0);
        }
    }
}

}  // namespace
