// Fix-ups of written files, the identification texts and the view transform.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/OutputFixups.h"
#include "engine/Raster.h"
#include "engine/ViewTransform.h"
#include "platform/Profile.h"

using namespace render_test;

namespace {

// A 1-bit image file whose top row is black and the rest white.
std::string WriteTopRowImage(const std::string& path, int type) {
    ImgKitHeader h = MakeBitmapInfoHeader(40, 10, 200, 1);
    const int image = IMG_create_bitmap(&h, 0xFF);
    std::vector<uint8_t> black(8, 0x00);
    IMGLOW_put_row(image, 0, black.data(), 8);
    IMG_save_bitmap(image, path.c_str(), type);
    IMG_delete_bitmap(image);
    return path;
}

// Passes only if the patch changes the 21 bytes from offset 1152 through 1172 and keeps the file
// length, so the density record is rewritten in place and nothing else moves.
TEST(OutputFixups, CalsDensityOverwritesItsRecordOnly) {
    IMGLOW_reset();
    ScratchDir dir("cals");
    const std::string path = WriteTopRowImage(dir / "a.cal", IMGTYPE_CAL);
    auto before = ReadBytes(path);
    // A file of at least 2048 bytes holds every record this test reads at offset 1152.
    ASSERT_GT(before.size(), 2048u);
    ASSERT_TRUE(PatchCalsDensity(path, 400));
    auto after = ReadBytes(path);
    ASSERT_EQ(after.size(), before.size());
    // The density is written as four digits and padded with spaces to the record's 21 characters,
    // so 400 becomes "0400".
    EXPECT_EQ(std::string(after.begin() + 1152, after.begin() + 1173), "rdensty: 0400        ");
    // Copying the patched span into the old bytes leaves any other changed byte as the only
    // possible difference for the next comparison.
    std::copy(after.begin() + 1152, after.begin() + 1173, before.begin() + 1152);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Decode(path).dpi, 400);
}

// Each patch returns false and leaves the file as it was when the file is of another type, too
// short, or missing.
TEST(OutputFixups, PatchesLeaveOtherFilesAlone) {
    IMGLOW_reset();
    ScratchDir dir("other");
    // A bitmap file long enough to hold a CALS header, and a short file.
    const std::string tif = dir / "a.bmp";
    {
        // 2000 pixels wide and 200 rows make the file longer than 2048 bytes, so only its content
        // can make the patches refuse it.
        ImgKitHeader h = MakeBitmapInfoHeader(2000, 200, 200, 1);
        const int image = IMG_create_bitmap(&h, 0x55);
        IMG_save_bitmap(image, tif.c_str(), IMGTYPE_BMP);
        IMG_delete_bitmap(image);
    }
    const auto before = ReadBytes(tif);
    ASSERT_GT(before.size(), 2048u);
    EXPECT_FALSE(PatchCalsDensity(tif, 300));
    EXPECT_FALSE(PatchJedmicsHeader(tif, 300, "creator"));
    EXPECT_EQ(ReadBytes(tif), before);
    const std::string small = dir / "small.cal";
    // A 15-byte file that starts like a CALS record but is far too short to hold a density record.
    std::ofstream(small) << "srcdocid: short";
    EXPECT_FALSE(PatchCalsDensity(small, 300));
    EXPECT_EQ(ReadBytes(small).size(), 15u);
    EXPECT_FALSE(PatchCalsDensity(dir / "missing.cal", 300));
    EXPECT_FALSE(PatchJedmicsHeader(dir / "missing.c4", 300, "x"));
}

// The resolution is a little-endian 16-bit value at bytes 38 and 39, and the creator text is a
// 43-byte field from byte 41 through 83.
TEST(OutputFixups, JedmicsResolutionAndCreatorField) {
    IMGLOW_reset();
    ScratchDir dir("jed");
    const std::string path = WriteTopRowImage(dir / "a.c4", IMGTYPE_JED);
    // A long text first, then a short one: nothing of the first stays behind.
    ASSERT_TRUE(PatchJedmicsHeader(path, 300, std::string(43, 'L')));
    ASSERT_TRUE(PatchJedmicsHeader(path, 1200, "Short"));
    const auto bytes = ReadBytes(path);
    // 1200 is 0x04B0, so byte 38 holds 0xB0 and byte 39 holds 0x04.
    EXPECT_EQ(bytes[38] | (bytes[39] << 8), 1200);
    EXPECT_EQ(std::string(bytes.begin() + 41, bytes.begin() + 46), "Short");
    // Zeros from byte 46 on show that the second patch clears the whole field instead of writing
    // its 5 bytes over the 43 L's.
    for (size_t i = 46; i < 84; ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
    const Pixels p = Decode(path);
    EXPECT_EQ(p.dpi, 1200);
    // The header patch leaves the pixels alone, so the top row is still black.
    EXPECT_TRUE(p.Black(5, 0));
}

// A flip turns the image top to bottom: in 10 rows the black row 0 moves to row 9. The file keeps
// its type and no ".flip" file is left next to it.
TEST(OutputFixups, FlipMirrorsOnceInTheSameType) {
    IMGLOW_reset();
    ScratchDir dir("flip");
    const std::string path = WriteTopRowImage(dir / "a.bmp", IMGTYPE_BMP);
    ASSERT_EQ(FlipRasterFile(path, IMGTYPE_BMP), 0);
    Pixels p = Decode(path);
    ASSERT_EQ(p.height, 10);
    EXPECT_FALSE(p.Black(5, 0));
    EXPECT_TRUE(p.Black(5, 9));
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGTYPE_BMP);
    EXPECT_FALSE(std::filesystem::exists(path + ".flip"));
    // A file that cannot be read stays as it is.
    const std::string junk = dir / "junk.bmp";
    std::ofstream(junk) << "not an image";
    // A negative result means the flip failed; the 12 bytes of text are still there.
    EXPECT_LT(FlipRasterFile(junk, IMGTYPE_BMP), 0);
    EXPECT_EQ(ReadBytes(junk).size(), 12u);
}

// What a save changes of an image is logged before the save: the fixed MacPaint sheet and
// the resolutions PCL takes.
struct AdjustmentCase {
    // Used as the instance name through the lambda at the end of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    int type;
    int width, height, dpi;
    // The expected report lines; an empty list means the save logs nothing.
    std::vector<std::string> log;
};

class SaveAdjustments : public ::testing::TestWithParam<AdjustmentCase> {};

TEST_P(SaveAdjustments, AreLogged) {
    const AdjustmentCase& c = GetParam();
    // sink.log is compared with the expected lines after LogSaveAdjustments has run.
    ReportRecorder sink;
    LogSaveAdjustments(c.type, MakeBitmapInfoHeader(c.width, c.height, c.dpi, 1));
    EXPECT_EQ(sink.log, c.log);
}

// A MacPaint sheet is 576 x 720, so 1001 x 777 is cut on both sides, 700 x 300 only in width, 100
// x 50 is padded with white, and 576 x 720 logs nothing. For PCL, 400 dpi is written at 600 and
// prints at 400/600 = 67%, 1200 dpi at 1200/600 = 200%, and 300 dpi logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Types, SaveAdjustments,
    ::testing::Values(
        AdjustmentCase{"macpaint_cut",
                       IMGTYPE_MAC,
                       1001,
                       777,
                       200,
                       {"MPT, Mac Paint holds 576 x 720 pixels: of the 1001 x 777 pixel result "
                        "only the top-left 576 x 720 pixels are kept"}},
        AdjustmentCase{"macpaint_wide",
                       IMGTYPE_MAC,
                       700,
                       300,
                       200,
                       {"MPT, Mac Paint holds 576 x 720 pixels: of the 700 x 300 pixel result "
                        "only the top-left 576 x 300 pixels are kept"}},
        AdjustmentCase{"macpaint_small",
                       IMGTYPE_MAC,
                       100,
                       50,
                       200,
                       {"MPT, Mac Paint holds 576 x 720 pixels: the 100 x 50 pixel result is "
                        "placed at its top left, the rest is white"}},
        AdjustmentCase{"macpaint_fits", IMGTYPE_MAC, 576, 720, 72, {}},
        AdjustmentCase{"pcl_400",
                       IMGTYPE_PCL,
                       100,
                       50,
                       400,
                       {"PCL, PCL 1 takes no resolution of 400 dpi: the result is written for "
                        "600 dpi and prints at 67% of its size"}},
        AdjustmentCase{"pcl_1200",
                       IMGTYPE_PCL,
                       100,
                       50,
                       1200,
                       {"PCL, PCL 1 takes no resolution of 1200 dpi: the result is written for "
                        "600 dpi and prints at 200% of its size"}},
        AdjustmentCase{"pcl_300", IMGTYPE_PCL, 100, 50, 300, {}},
        AdjustmentCase{"tiff", IMGTYPE_TIF_G4, 100, 50, 400, {}},
        AdjustmentCase{"read_only", IMGTYPE_LSD, 100, 50, 400, {}}),
    [](const ::testing::TestParamInfo<AdjustmentCase>& i) { return i.param.name; });

// With no ini file, both texts fall back to DefaultCreatorText, which starts with "Plotmill ". A
// 50-character Jedmics text is cut to kJedmicsCreatorChars, which is 43 here, while CreatorText is
// kept whole.
TEST(RenderTexts, SettingsWithDefaultsAndTheJedmicsField) {
    ScratchDir dir("texts");
    const std::string ini = dir / "Plotmill.ini";
    RenderTexts t = ReadRenderTexts(ini);
    EXPECT_EQ(t.CreatorText, DefaultCreatorText());
    EXPECT_EQ(t.JedmicsCreatorText, DefaultCreatorText());
    EXPECT_EQ(DefaultCreatorText().rfind("Plotmill ", 0), 0u);
    platform::WriteProfileString(ini, "Defaults", "CreatorText", "Drawing office");
    platform::WriteProfileString(ini, "Defaults", "JedmicsCreatorText",
                                 "A very long identification text of 50 characters!");
    t = ReadRenderTexts(ini);
    EXPECT_EQ(t.CreatorText, "Drawing office");
    EXPECT_EQ(t.JedmicsCreatorText, "A very long identification text of 50 chara");
    EXPECT_EQ(t.JedmicsCreatorText.size(), kJedmicsCreatorChars);
}

// Fit uses one divisor for both axes, the larger world-to-device ratio, and centres the shorter
// side. In the taller case, 10000000 / 1000 gives 10000, the 5000000-wide world covers 500 pixels,
// and (1000 - 500) / 2 = 250. In the window case, 10000000 / 400 gives 25000, and the centring of
// (400 - 200) / 2 = 100 minus the world's left edge 5000000 / 25000 = 200 gives -100.
TEST(ViewTransform, FitsTallerAndWiderWorlds) {
    struct Case {
        ViewRect device, world;
        long long divX, divY, offX, offY;
    } cases[] = {
        // Same aspect: no offsets.
        {{0, 0, 1000, 500}, {0, 0, 10000000, 5000000}, 10000, 10000, 0, 0},
        // Taller world: height fills, centred across.
        {{0, 0, 1000, 1000}, {0, 0, 5000000, 10000000}, 10000, 10000, 250, 0},
        // Wider world: width fills, centred down.
        {{0, 0, 1000, 1000}, {0, 0, 10000000, 5000000}, 10000, 10000, 0, 250},
        // A window inside the drawing.
        {{0, 0, 400, 400}, {5000000, 0, 10000000, 10000000}, 25000, 25000, -100, 0},
        // Fewer units than pixels: divisors stay 1.
        {{0, 0, 1000, 1000}, {0, 0, 10, 10}, 1, 1, 0, 495},
    };
    for (const auto& c : cases) {
        CViewTransform v;
        ASSERT_TRUE(v.Fit(c.device, c.world, 1.0));
        EXPECT_EQ(v.DivX, c.divX);
        EXPECT_EQ(v.DivY, c.divY);
        EXPECT_EQ(v.OffX, c.offX);
        EXPECT_EQ(v.OffY, c.offY);
    }
    CViewTransform v;
    ASSERT_TRUE(v.Fit({0, 0, 1000, 1000}, {0, 0, 5000000, 10000000}, 1.0));
    long long x = 0, y = 0;
    // x = 2500000 / 10000 + 250 = 500 and y = 10000000 / 10000 = 1000, so y grows the same way in
    // both spaces.
    v.ToDevice(2500000, 10000000, x, y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 1000);
    v.ToWorld(500, 1000, x, y);
    EXPECT_EQ(x, 2500000);
    EXPECT_EQ(y, 10000000);
    // Quotients round toward zero.
    v.ToDevice(-9999, 9999, x, y);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 0);
    // Empty rectangles are refused and leave the transform alone.
    EXPECT_FALSE(v.Fit({0, 0, 0, 100}, {0, 0, 100, 100}, 1.0));
    EXPECT_FALSE(v.Fit({0, 0, 100, 100}, {0, 0, 100, 0}, 1.0));
    EXPECT_EQ(v.DivX, 10000);
}

// Unit codes 0, 2, 3 and 7 give the factors 1000, 25.4, 304.8 and 1 when the other arguments are
// 1.
TEST(ViewTransform, UnitConversions) {
    EXPECT_DOUBLE_EQ(UnitFactor(10000, 1.0, 1.0, 1, 1.0), 10000);
    EXPECT_DOUBLE_EQ(UnitFactor(1, 1.0, 1.0, 0, 1.0), 1000);
    EXPECT_DOUBLE_EQ(UnitFactor(1, 1.0, 1.0, 2, 1.0), 25.4);
    EXPECT_DOUBLE_EQ(UnitFactor(1, 1.0, 1.0, 3, 1.0), 304.8);
    EXPECT_DOUBLE_EQ(UnitFactor(1, 1.0, 1.0, 7, 1.0), 1);
    EXPECT_DOUBLE_EQ(UnitFactor(10, 2.0, 4.0, 1, 5.0), 4);
    // The result is rounded to the nearest whole unit: 2.4 becomes 2 and 2.6 becomes 3.
    EXPECT_EQ(ConvertToDrawingUnits(2.4, 1.0, 1.0, 1, 1.0), 2);
    EXPECT_EQ(ConvertToDrawingUnits(2.6, 1.0, 1.0, 1, 1.0), 3);
    EXPECT_EQ(ConvertToDrawingUnits(25.4, 1.0, 1.0, 2, 1.0), 1);
    EXPECT_EQ(ConvertToDrawingUnits(5.0, 1.0, 0.0, 1, 1.0), 0);  // no factor: no division
}

}  // namespace
