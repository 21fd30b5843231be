// The banded rasterizer: bands join without seams, progress, sizes that cannot be rendered,
// rotation and the per-type fix-ups of the written file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/BandRender.h"
#include "engine/Raster.h"

using namespace render_test;
using platform::gdi::DeviceContext;
using platform::gdi::Pen;
using platform::gdi::PenStyle;

namespace {

struct WorldLine {
    double x0, y0, x1, y1;  // normalised units, y down
    int width;              // pen width in pixels
};

// Draws world lines into a band the way the drawing toolkit places a view into its device
// window: the source rectangle fitted into the band (aspect kept, centred).
BandDrawer LinesDrawer(std::vector<WorldLine> lines, int* calls = nullptr) {
    return [lines, calls](DeviceContext& dc, int width, int rows, int left, int top, int right,
                          int bottom) {
        if (calls) {
            ++*calls;
        }
        const double sw = right - left;
        const double sh = bottom - top;
        const double scale = std::min(width / sw, rows / sh);
        const double cx = (left + right) / 2.0;
        const double cy = (top + bottom) / 2.0;
        auto X = [&](double x) {
            return static_cast<int>(std::lround(width / 2.0 + (x - cx) * scale));
        };
        auto Y = [&](double y) {
            return static_cast<int>(std::lround(rows / 2.0 + (y - cy) * scale));
        };
        for (const auto& l : lines) {
            dc.SelectPen(Pen{PenStyle::Solid, l.width, platform::gdi::Color::Black});
            dc.MoveTo(X(l.x0), Y(l.y0));
            dc.LineTo(X(l.x1), Y(l.y1));
        }
    };
}

// A result raster as the job prepares it: a header with size and resolution, no image.
class ResultRaster : public CRaster {
public:
    ResultRaster(int width, int height, int dpi) { Reset(dpi, 0, width, height, 0, 0, 0); }
};

class BandRenderTest : public ::testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }
    ScratchDir dir{"bands"};
    ReportRecorder sink;
    RenderTexts texts{"Plotmill test", "Plotmill JEDMICS test"};
};

TEST(BandHeight, BothLimitsAndUnusableWidths) {
    struct Case {
        int width;
        int rows;
    } cases[] = {
        {20000, 200},  // the pixel budget decides
        {1000, 4000},  //
        {17, 150000},  // two bytes a row would not fit the byte budget: fewer rows
        {16, 250000},  //
        {1, 300000},   // the byte budget: 600,000 / 2
        {0, 0},        // nothing to draw
        {-5, 0},       //
        {4000001, 0},  // one row breaks the budget
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BandHeightFor(c.width), c.rows) << c.width;
        if (c.rows > 0) {
            EXPECT_LE(c.rows * static_cast<long long>(platform::gdi::Bitmap::RowBytesFor(c.width)),
                      kBandBytes);
        }
    }
}

TEST_F(BandRenderTest, DiagonalCrossesEveryBandWithoutSeams) {
    // 20000 x 1000 pixels: five bands of 200 rows. The world is 20 times wider than high.
    ResultRaster raster(20000, 1000, 300);
    int calls = 0;
    const double extW = 10000000, extH = 500000;
    const std::vector<WorldLine> lines = {
        {0, 0, extW, extH, 1},
        // Rows 199 and 200: the last row of the first band and the first of the second.
        {extW * 0.5, 199 * 500.0, extW * 0.9, 199 * 500.0, 1},
        {extW * 0.5, 200 * 500.0, extW * 0.9, 200 * 500.0, 1},
    };
    const std::string out = dir / "diag.tif";
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer(lines, &calls), 10000000, 500000, out,
                                IMGTYPE_TIF_G4, RenderWindow{}, 0, texts),
              0);
    EXPECT_EQ(calls, 5);
    const Pixels p = Decode(out);
    ASSERT_EQ(p.width, 20000);
    ASSERT_EQ(p.height, 1000);
    EXPECT_EQ(p.dpi, 300);
    int prevMax = -1;
    for (int y = 0; y < p.height; ++y) {
        std::vector<int> xs = p.BlackIn(y);
        if (y == 199 || y == 200) {
            // The horizontal lines: full length, in the row they were put.
            EXPECT_GE(static_cast<int>(xs.size()), 7900) << y;
            EXPECT_TRUE(p.Black(10001, y) && p.Black(17990, y)) << y;
            std::erase_if(xs, [](int x) { return x >= 9000; });
        }
        ASSERT_FALSE(xs.empty()) << "row " << y;
        // The diagonal runs 20 pixels a row (x from 20 y to 20 y + 20 between the row's
        // edges); within a pixel of where it belongs, that is 20 pixels across.
        EXPECT_GE(xs.front(), 20 * y - 20) << y;
        EXPECT_LE(xs.back(), 20 * y + 40) << y;
        if (prevMax >= 0) {
            EXPECT_LE(xs.front(), prevMax + 2) << "gap above row " << y;
        }
        prevMax = xs.back();
    }
    EXPECT_LT(p.BlackIn(198).size(), 30u);
    EXPECT_LT(p.BlackIn(201).size(), 30u);
}

TEST_F(BandRenderTest, ProgressDuringBandsThenWhileWriting) {
    ResultRaster raster(20000, 1000, 200);
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer({}), 10000000, 500000, dir / "p.tif",
                                IMGTYPE_TIF_G4, RenderWindow{}, 0, texts),
              0);
    // Five bands: step 75 / (1000 / 200 + 1) = 12; then one step per 40 rows written.
    std::vector<int> expected = {1, 13, 25, 37, 49, 75};
    for (int i = 1; i <= 24; ++i) {
        expected.push_back(75 + i);
    }
    EXPECT_EQ(sink.progress, expected);
}

TEST_F(BandRenderTest, OneBandResult) {
    ResultRaster raster(1000, 3000, 200);
    int calls = 0;
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer({}, &calls), 3333333, 10000000, dir / "o.tif",
                                IMGTYPE_TIF_G4, RenderWindow{}, 0, texts),
              0);
    EXPECT_EQ(calls, 1);
    ASSERT_GE(sink.progress.size(), 2u);
    EXPECT_EQ(sink.progress[0], 1);
    EXPECT_EQ(sink.progress[1], 75);
}

TEST_F(BandRenderTest, NarrowTallResultKeepsEveryRow) {
    // 20 pixels wide: 4 bytes a row. The pixel budget alone would allow 200,000-row bands
    // (800,000 bytes), more than a band may hold; every row must still arrive.
    ResultRaster raster(20, 160000, 200);
    const std::vector<WorldLine> lines = {{625, 0, 625, 9999000, 1}};
    const std::string out = dir / "narrow.tif";
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer(lines), 1250, 10000000, out, IMGTYPE_TIF_G4,
                                RenderWindow{}, 0, texts),
              0);
    const Pixels p = Decode(out);
    ASSERT_EQ(p.height, 160000);
    // 63 units a pixel: the picture is 158,730 rows high, centred from row 635; the first
    // band ends at 150,000.
    int missing = 0;
    EXPECT_TRUE(p.BlackIn(634).empty());
    for (int y = 636; y < 159340; ++y) {
        if (p.BlackIn(y).size() != 1) {
            if (missing++ < 3) {
                ADD_FAILURE() << "row " << y << " has " << p.BlackIn(y).size() << " black pixels";
            }
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(p.BlackIn(159370).empty());
}

TEST_F(BandRenderTest, UnusableSizesAreErrorsWithoutAFile) {
    struct Case {
        int width, height, extW, extH;
    } cases[] = {
        {0, 100, 1000, 1000},       // no width
        {100, 0, 1000, 1000},       // no height
        {4000001, 10, 1000, 1000},  // a band could not hold one row
        {100, 100, 0, 0},           // an empty drawing
    };
    for (const auto& c : cases) {
        ResultRaster raster(c.width, c.height, 200);
        const std::string out = dir / "bad.tif";
        EXPECT_EQ(RenderBandsToFile(raster, LinesDrawer({}), c.extW, c.extH, out, IMGTYPE_TIF_G4,
                                    RenderWindow{}, 0, texts),
                  -2)
            << c.width << " x " << c.height;
        EXPECT_FALSE(std::filesystem::exists(out));
        ASSERT_FALSE(sink.status.empty());
        EXPECT_EQ(sink.status.back().rfind("Can not create raster file", 0), 0u);
    }
    CRaster none;
    EXPECT_EQ(RenderBandsToFile(none, LinesDrawer({}), 10, 10, dir / "x.tif", IMGTYPE_TIF_G4,
                                RenderWindow{}, 0, texts),
              -2);
}

TEST_F(BandRenderTest, OutputThatCannotBeCreated) {
    ResultRaster raster(100, 100, 200);
    EXPECT_EQ(RenderBandsToFile(raster, LinesDrawer({}), 1000, 1000, dir / "no/such/dir/x.tif",
                                IMGTYPE_TIF_G4, RenderWindow{}, 0, texts),
              -2);
}

TEST_F(BandRenderTest, WindowShowsOnlyItsPart) {
    // The right half of a square drawing on a square result: the line in the left half
    // stays out, the one in the right half fills the picture, and the picture is centred.
    ResultRaster raster(400, 400, 200);
    const std::vector<WorldLine> lines = {
        {2500000, 0, 2500000, 10000000, 1},       // left half
        {7500000, 0, 7500000, 10000000, 1},       // right half, middle of the window
        {4000000, 5000000, 6000000, 5000000, 1},  // crosses the window's left edge
    };
    const std::string out = dir / "window.tif";
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer(lines), 10000000, 10000000, out, IMGTYPE_TIF_G4,
                                RenderWindow{5000000, 0, 10000000, 10000000}, 0, texts),
              0);
    const Pixels p = Decode(out);
    ASSERT_EQ(p.width, 400);
    // Window 5e6 x 1e7 in 400 x 400: 25,000 units a pixel, picture 200 pixels wide at 100.
    const std::vector<int> xs = p.BlackIn(100);
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_NEAR(xs[0], 200, 1);
    const std::vector<int> mid = p.BlackIn(200);
    ASSERT_FALSE(mid.empty());
    EXPECT_GE(mid.front(), 99);  // cut at the window's left edge
    EXPECT_LE(mid.back(), 200 + 1);
}

TEST_F(BandRenderTest, CalsResultCarriesItsDensity) {
    ResultRaster raster(300, 200, 300);
    const std::string out = dir / "r.cal";
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer({{0, 0, 10000000, 6666666, 3}}), 10000000,
                                6666666, out, IMGTYPE_CAL, RenderWindow{}, 0, texts),
              0);
    const auto bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 2048u);
    EXPECT_EQ(std::string(bytes.begin() + 1152, bytes.begin() + 1173), "rdensty: 0300        ");
    EXPECT_GT(Decode(out).Count(), 300);
}

TEST_F(BandRenderTest, JedmicsResultCarriesResolutionAndCreator) {
    ResultRaster raster(512, 512, 400);
    const std::string out = dir / "r.c4";
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer({{0, 0, 10000000, 10000000, 2}}), 10000000,
                                10000000, out, IMGTYPE_JED, RenderWindow{}, 0, texts),
              0);
    const auto bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes[38] | (bytes[39] << 8), 400);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 41)),
              "Plotmill JEDMICS test");
    EXPECT_EQ(IMGLOW_get_filetype(out.c_str()), IMGTYPE_JED);
}

TEST_F(BandRenderTest, CreatorTextIsThatOfTheCurrentJob) {
    ResultRaster first(64, 64, 200);
    ASSERT_EQ(RenderBandsToFile(first, LinesDrawer({}), 100, 100, dir / "a.tif", IMGTYPE_TIF_G4,
                                RenderWindow{}, 0, RenderTexts{"First creator", "x"}),
              0);
    ResultRaster second(64, 64, 200);
    ASSERT_EQ(RenderBandsToFile(second, LinesDrawer({}), 100, 100, dir / "b.tif", IMGTYPE_TIF_G4,
                                RenderWindow{}, 0, RenderTexts{"Second creator", "x"}),
              0);
    auto contains = [](const std::vector<uint8_t>& bytes, const std::string& text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    const auto b = ReadBytes(dir / "b.tif");
    EXPECT_TRUE(contains(b, "Second creator"));
    EXPECT_FALSE(contains(b, "First creator"));
    const auto a = ReadBytes(dir / "a.tif");
    EXPECT_TRUE(contains(a, "First creator"));
}

// A mark in the top-left corner: after a quarter turn clockwise it sits top right.
const std::vector<WorldLine> kCornerMark = {{0, 500000, 3000000, 500000, 5}};

TEST_F(BandRenderTest, BmpResultIsUprightAndTurnsWithItsSizeSwapped) {
    {
        ResultRaster raster(200, 100, 200);
        const std::string out = dir / "up.bmp";
        ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer(kCornerMark), 10000000, 5000000, out,
                                    IMGTYPE_BMP, RenderWindow{}, 0, texts),
                  0);
        const Pixels p = Decode(out);
        ASSERT_EQ(p.width, 200);
        EXPECT_TRUE(p.Black(30, 10));
        EXPECT_FALSE(p.Black(30, 89));
        // An independent reader sees the same: the mark at the top.
        const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                out +
                                "').convert('L'); import sys; sys.exit(0 if im.getpixel((30, 10)) "
                                "< 128 and im.getpixel((30, 89)) > 128 else 1)\"";
        if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) {
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
    }
    {
        ResultRaster raster(200, 100, 200);
        const std::string out = dir / "turned.bmp";
        ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer(kCornerMark), 10000000, 5000000, out,
                                    IMGTYPE_BMP, RenderWindow{}, 90, texts),
                  0);
        EXPECT_EQ(raster.Header->biWidth, 100);
        EXPECT_EQ(raster.Header->biHeight, 200);
        const Pixels p = Decode(out);
        ASSERT_EQ(p.width, 100);
        ASSERT_EQ(p.height, 200);
        EXPECT_TRUE(p.Black(89, 30));   // top right
        EXPECT_FALSE(p.Black(10, 30));  // not top left
        EXPECT_EQ(IMGLOW_get_filetype(out.c_str()), IMGTYPE_BMP);
    }
}

TEST_F(BandRenderTest, TurnedCalsIsPatched) {
    ResultRaster raster(300, 200, 300);
    const std::string out = dir / "turned.cal";
    ASSERT_EQ(RenderBandsToFile(raster, LinesDrawer(kCornerMark), 10000000, 6666666, out,
                                IMGTYPE_CAL, RenderWindow{}, 270, texts),
              0);
    const auto bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 2048u);
    EXPECT_EQ(std::string(bytes.begin() + 1152, bytes.begin() + 1173), "rdensty: 0300        ");
    const Pixels p = Decode(out);
    EXPECT_EQ(p.width, 200);
    EXPECT_EQ(p.height, 300);
}

TEST_F(BandRenderTest, FailedSaveAfterTurningIsAFailure) {
    // A type code the library does not write: the first save (TIFF PackBits) and the turn
    // succeed, the save in the asked type does not.
    ResultRaster raster(64, 32, 200);
    const std::string out = dir / "x.out";
    EXPECT_EQ(RenderBandsToFile(raster, LinesDrawer({}), 1000, 500, out, IMGTYPE_COUNT + 5,
                                RenderWindow{}, 90, texts),
              -2);
    EXPECT_FALSE(std::filesystem::exists(out));  // no TIFF under the result's name
    EXPECT_EQ(RenderBandsToFile(raster, LinesDrawer({}), 1000, 500, out, IMGTYPE_COUNT + 5,
                                RenderWindow{}, 0, texts),
              -2);
    EXPECT_FALSE(std::filesystem::exists(out));
    ASSERT_FALSE(sink.status.empty());  // the library's error is shown
}

}  // namespace
