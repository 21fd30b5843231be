// The banded rasterizer as the jobs drive it: a painter draws the bands the pipeline hands
// it while the library writes their rows. Bands join without seams (painted on the writer's
// thread or ahead on the helper thread), progress runs to 100, sizes that cannot be
// rendered, the picture's clip and a drawing's window, rotation and the per-type fix-ups of
// the written file.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "engine/BandPipeline.h"
#include "engine/BandRender.h"
#include "engine/Dwg.h"
#include "engine/Raster.h"
#include "engine/RasterRender.h"

using namespace render_test;
using platform::gdi::DeviceContext;
using platform::gdi::Pen;
using platform::gdi::PenStyle;
using platform::gdi::Rect;

namespace {

struct SheetLine {
    int x0, y0, x1, y1;  // pixels of the result, y down; the end point is not drawn
    int width;           // pen width in pixels
};

// Draws lines in sheet coordinates into each band, as the drawings' painter draws its
// recorded primitives: the band's bitmap shows its own rows of the sheet.
class LinesPainter : public BandPainter {
public:
    explicit LinesPainter(std::vector<SheetLine> lines = {}) : lines_(std::move(lines)) {}

    // The part of the sheet the picture covers (default: all of it).
    std::optional<Rect> picture;
    // Whether Begin takes the size.
    bool accept = true;
    // Whether every band may be painted ahead on the pipeline's helper thread.
    bool ahead = false;
    std::atomic<int> paints{0};

    bool Begin(int width, int height, int, Rect& pic) override {
        pic = picture.value_or(Rect{0, 0, width, height});
        return accept;
    }
    int Prepare(int band) override { return ahead ? INT_MAX : band; }
    void Paint(DeviceContext& dc, int, int) override {
        ++paints;
        for (const SheetLine& l : lines_) {
            dc.SelectPen(Pen{PenStyle::Solid, l.width, platform::gdi::Color::Black});
            dc.MoveTo(l.x0, l.y0);
            dc.LineTo(l.x1, l.y1);
        }
    }

private:
    std::vector<SheetLine> lines_;
};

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

// Bands with nothing on them, all ready to paint on the painter threads.
class BlankPainter : public BandPainter {
public:
    bool Begin(int, int, int, Rect&) override { return true; }
    int Prepare(int) override { return INT_MAX; }
    void Paint(DeviceContext&, int, int) override {}
};

TEST(BandPipelineRows, AWriterFarAheadOfItsPaintersNeverStalls) {
    // On one CPU the writer takes the rows of every painted band before the painters it
    // woke get to run: a painter with a later band must not take the slot of an earlier
    // one. Run in a child process, so that a stall is seen instead of waited for.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
        BlankPainter painter;
        std::vector<uint8_t> row(8);
        for (int page = 0; page < 20; ++page) {
            BandPipeline rows(painter, 64, 2000, 1, Rect{0, 0, 64, 2000},
                              BandPipeline::kMaxPainters);
            for (int y = 0; y < 2000; ++y) {
                if (BandPipeline::RowCallback(&rows, row.data(), y, 8) != 0 || row[0] != 0xFF) {
                    _exit(2);
                }
            }
        }
        _exit(0);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1200 && (done = waitpid(child, &status, WNOHANG)) == 0; ++i) {
        usleep(50000);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the writer waited for a band that was never painted";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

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
    // 20000 x 1000 pixels: five bands of 200 rows.
    const std::vector<SheetLine> lines = {
        {0, 0, 19999, 999, 1},
        // Rows 199 and 200: the last row of the first band and the first of the second.
        {10000, 199, 17991, 199, 1},
        {10000, 200, 17991, 200, 1},
    };
    std::vector<std::vector<bool>> first;
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "painted ahead on the helper thread" : "painted as rows are taken");
        ResultRaster raster(20000, 1000, 300);
        LinesPainter painter(lines);
        painter.ahead = ahead;
        const std::string out = dir / (ahead ? "ahead.tif" : "diag.tif");
        ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_TIF_G4, 0, texts), 0);
        EXPECT_EQ(painter.paints, 5);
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
            // The diagonal runs 20 pixels a row.
            EXPECT_GE(xs.front(), 20 * y - 20) << y;
            EXPECT_LE(xs.back(), 20 * y + 40) << y;
            if (prevMax >= 0) {
                EXPECT_LE(xs.front(), prevMax + 2) << "gap above row " << y;
            }
            prevMax = xs.back();
        }
        EXPECT_LT(p.BlackIn(198).size(), 30u);
        EXPECT_LT(p.BlackIn(201).size(), 30u);
        // Whichever thread painted the bands, the picture is the same.
        if (first.empty()) {
            first = p.black;
        } else {
            EXPECT_TRUE(p.black == first);
        }
    }
}

TEST_F(BandRenderTest, ProgressRunsWithTheBandsAndEndsAtOneHundred) {
    struct Case {
        const char* what;
        int width, height, rotation;
        std::vector<int> progress;
        int paints;
    } cases[] = {
        // Five bands: step 75 / (1000 / 200 + 1) = 12; the written file is complete at 100.
        {"five bands", 20000, 1000, 0, {1, 13, 25, 37, 49, 75, 100}, 5},
        // A turned file is read back, turned and written again before it is complete.
        {"five bands turned", 20000, 1000, 90, {1, 13, 25, 37, 49, 75, 83, 91, 100}, 5},
        // 4000 rows a band: a 3000-row result is one band.
        {"one band", 1000, 3000, 0, {1, 75, 100}, 1},
        // 150 bands: the step is 75 / 151 = 0, so the bar stays at 1 during the bands.
        {"many bands", 20000, 30000, 0, {}, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.progress.clear();
        ResultRaster raster(c.width, c.height, 200);
        LinesPainter painter;
        ASSERT_EQ(
            RenderBandsToFile(raster, painter, dir / "p.tif", IMGTYPE_TIF_G4, c.rotation, texts),
            0);
        EXPECT_EQ(painter.paints, c.paints);
        if (!c.progress.empty()) {
            EXPECT_EQ(sink.progress, c.progress);
        } else {
            std::vector<int> expected(static_cast<size_t>(c.paints), 1);
            expected.push_back(75);
            expected.push_back(100);
            EXPECT_EQ(sink.progress, expected);
        }
    }
}

TEST_F(BandRenderTest, NarrowTallResultKeepsEveryRow) {
    // 20 pixels wide: 4 bytes a row. The pixel budget alone would allow 200,000-row bands
    // (800,000 bytes), more than a band may hold; every row must still arrive.
    ResultRaster raster(20, 160000, 200);
    LinesPainter painter({{10, 0, 10, 160000, 1}});
    const std::string out = dir / "narrow.tif";
    ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_TIF_G4, 0, texts), 0);
    EXPECT_EQ(painter.paints, 2);  // the first band ends at row 150,000
    const Pixels p = Decode(out);
    ASSERT_EQ(p.height, 160000);
    int missing = 0;
    for (int y = 0; y < p.height; ++y) {
        if (p.BlackIn(y) != std::vector<int>{10}) {
            if (missing++ < 3) {
                ADD_FAILURE() << "row " << y << " has " << p.BlackIn(y).size() << " black pixels";
            }
        }
    }
    EXPECT_EQ(missing, 0);
}

TEST_F(BandRenderTest, NothingIsDrawnOutsideThePicture) {
    // The picture is the right half of the sheet: a line across the whole sheet is cut at
    // its edge, on every band.
    ResultRaster raster(400, 300, 200);
    LinesPainter painter({{0, 50, 400, 50, 1}, {0, 0, 400, 300, 1}});
    painter.picture = Rect{200, 0, 400, 300};
    const std::string out = dir / "half.tif";
    ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_TIF_G4, 0, texts), 0);
    const Pixels p = Decode(out);
    ASSERT_EQ(p.width, 400);
    const std::vector<int> row = p.BlackIn(50);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.front(), 200);
    EXPECT_EQ(row.back(), 399);
    for (int y = 0; y < p.height; ++y) {
        const std::vector<int> xs = p.BlackIn(y);
        EXPECT_TRUE(xs.empty() || xs.front() >= 200) << y;
    }
}

TEST_F(BandRenderTest, WindowShowsOnlyItsPartOfTheDrawing) {
    // A square drawing of 100 x 100 units: a frame, a line in the left half, one in the
    // middle of the right half and one crossing the middle. Its right half is rendered onto
    // a square result: 400 x 400 pixels for 50 x 100 units, so the picture is 200 pixels
    // wide and centred.
    CDwg builder;
    ASSERT_EQ(builder.NewDrawing(), 1);
    const double lines[][4] = {{0, 0, 100, 0},  {100, 0, 100, 100}, {100, 100, 0, 100},
                               {0, 100, 0, 0},  {25, 0, 25, 100},   {75, 0, 75, 100},
                               {40, 50, 60, 50}};
    for (const auto& l : lines) {
        ASSERT_EQ(builder.AddLine(l[0], l[1], l[2], l[3], 7), 1);
    }
    DwgKitDrawing* drawing = builder.Handle;
    builder.Handle = nullptr;  // given up, as the drawing builder does
    builder.Header = nullptr;
    CDwg dwg(0, "", "", drawing, nullptr, 0);
    ASSERT_EQ(dwg.GetExtents(), std::make_pair(10000000, 10000000));

    ResultRaster raster(400, 400, 200);
    const std::string out = dir / "window.tif";
    ASSERT_EQ(RenderToFile(raster, dwg, 10000000, 10000000, out, IMGTYPE_TIF_G4,
                           RenderWindow{5000000, 0, 10000000, 10000000}, 0, texts),
              0);
    const Pixels p = Decode(out);
    ASSERT_EQ(p.width, 400);
    ASSERT_EQ(p.height, 400);
    int crossing = -1;
    for (int y = 0; y < p.height; ++y) {
        const std::vector<int> xs = p.BlackIn(y);
        // Nothing of the left half: neither its line nor the frame's left edge.
        ASSERT_TRUE(xs.empty() || xs.front() >= 99) << "row " << y;
        if (y > 5 && y < 395 && xs.size() > 20) {
            crossing = y;
        }
    }
    // The middle of the right half, and the frame's right edge at the picture's edge.
    const std::vector<int> row = p.BlackIn(100);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_NEAR(row[0], 200, 1);
    EXPECT_NEAR(row[1], 299, 1);
    // The crossing line is cut at the window's left edge.
    ASSERT_GE(crossing, 0);
    const std::vector<int> cut = p.BlackIn(crossing);
    EXPECT_NEAR(crossing, 200, 1);
    EXPECT_NEAR(cut.front(), 100, 1);
    EXPECT_TRUE(p.Black(139, crossing) && !p.Black(150, crossing));
}

TEST_F(BandRenderTest, UnusableSizesAreErrorsWithoutAFile) {
    struct Case {
        const char* what;
        int width, height;
        bool accept;
    } cases[] = {
        {"no width", 0, 100, true},
        {"no height", 100, 0, true},
        {"a band could not hold one row", 4000001, 10, true},
        {"the painter cannot draw at this size", 100, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResultRaster raster(c.width, c.height, 200);
        LinesPainter painter;
        painter.accept = c.accept;
        const std::string out = dir / "bad.tif";
        EXPECT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_TIF_G4, 0, texts), -2);
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(painter.paints, 0);
        ASSERT_FALSE(sink.status.empty());
        EXPECT_EQ(sink.status.back().rfind("Can not create raster file", 0), 0u);
    }
    CRaster none;
    LinesPainter painter;
    EXPECT_EQ(RenderBandsToFile(none, painter, dir / "x.tif", IMGTYPE_TIF_G4, 0, texts), -2);
}

TEST_F(BandRenderTest, OutputThatCannotBeCreated) {
    ResultRaster raster(100, 100, 200);
    LinesPainter painter;
    sink.progress.clear();
    EXPECT_EQ(
        RenderBandsToFile(raster, painter, dir / "no/such/dir/x.tif", IMGTYPE_TIF_G4, 0, texts),
        -2);
    // A result that was not written never reports completion.
    EXPECT_EQ(std::count(sink.progress.begin(), sink.progress.end(), 100), 0);
}

TEST_F(BandRenderTest, CalsResultCarriesItsDensity) {
    ResultRaster raster(300, 200, 300);
    LinesPainter painter({{0, 0, 299, 199, 3}});
    const std::string out = dir / "r.cal";
    ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_CAL, 0, texts), 0);
    const auto bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 2048u);
    EXPECT_EQ(std::string(bytes.begin() + 1152, bytes.begin() + 1173), "rdensty: 0300        ");
    EXPECT_GT(Decode(out).Count(), 300);
}

TEST_F(BandRenderTest, JedmicsResultCarriesResolutionAndCreator) {
    ResultRaster raster(512, 512, 400);
    LinesPainter painter({{0, 0, 511, 511, 2}});
    const std::string out = dir / "r.c4";
    ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_JED, 0, texts), 0);
    const auto bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(bytes[38] | (bytes[39] << 8), 400);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 41)),
              "Plotmill JEDMICS test");
    EXPECT_EQ(IMGLOW_get_filetype(out.c_str()), IMGTYPE_JED);
}

TEST_F(BandRenderTest, CreatorTextIsThatOfTheCurrentJob) {
    ResultRaster first(64, 64, 200);
    LinesPainter painter;
    ASSERT_EQ(RenderBandsToFile(first, painter, dir / "a.tif", IMGTYPE_TIF_G4, 0,
                                RenderTexts{"First creator", "x"}),
              0);
    ResultRaster second(64, 64, 200);
    ASSERT_EQ(RenderBandsToFile(second, painter, dir / "b.tif", IMGTYPE_TIF_G4, 0,
                                RenderTexts{"Second creator", "x"}),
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

// A mark in the top-left corner of a 200 x 100 sheet: after a quarter turn clockwise it sits
// top right.
const std::vector<SheetLine> kCornerMark = {{0, 10, 60, 10, 5}};

TEST_F(BandRenderTest, BmpResultIsUprightAndTurnsWithItsSizeSwapped) {
    {
        ResultRaster raster(200, 100, 200);
        LinesPainter painter(kCornerMark);
        const std::string out = dir / "up.bmp";
        ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_BMP, 0, texts), 0);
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
        LinesPainter painter(kCornerMark);
        const std::string out = dir / "turned.bmp";
        ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_BMP, 90, texts), 0);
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

// Results in the formats the library writes but does not read, as independent readers see
// them: upright (WMF, in the flip group of the bitmap formats, is written upright and not
// flipped), and turned with the size swapped. Each reader's picture becomes a 1-bit BMP
// through netpbm for the check.
struct ReaderCase {
    const char* ext;
    int type;
    const char* program;  // skipped when missing
    const char* command;  // IN, OUT and DPI are replaced; writes a PBM file to OUT
};

const ReaderCase kWrittenOnly[] = {
    {"wmf", IMGTYPE_WMF, "/usr/bin/convert",
     "/usr/bin/convert -density DPI wmf:IN -type bilevel pbm:OUT"},
    {"pct", IMGTYPE_PCT, "/usr/bin/convert", "/usr/bin/convert pict:IN -type bilevel pbm:OUT"},
    {"psd", IMGTYPE_PSD, "/usr/bin/convert", "/usr/bin/convert psd:IN -type bilevel pbm:OUT"},
    {"ras", IMGTYPE_RAS, "/usr/bin/rasttopnm", "/usr/bin/rasttopnm IN > OUT"},
    {"xbm", IMGTYPE_XBM, "/usr/bin/xbmtopbm", "/usr/bin/xbmtopbm IN > OUT"},
    {"iff", IMGTYPE_IFF, "/usr/bin/ilbmtoppm",
     "/usr/bin/ilbmtoppm IN 2>/dev/null | /usr/bin/ppmtopgm | /usr/bin/pgmtopbm -threshold > OUT"},
    {"eps", IMGTYPE_EPS, "/usr/bin/gs",
     "/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -rDPI -sDEVICE=pbmraw -sOutputFile=OUT "
     "IN"},
    {"mpt", IMGTYPE_MAC, "/usr/bin/macptopbm", "/usr/bin/macptopbm IN > OUT 2>/dev/null"},
};

std::string Replaced(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        at += value.size();
    }
    return text;
}

// The result as the reader sees it (an empty picture when the reader fails).
Pixels ReadBack(const ReaderCase& c, const std::string& file, const ScratchDir& dir) {
    const std::string pbm = dir / (std::string(c.ext) + ".pbm");
    const std::string bmp = dir / (std::string(c.ext) + ".bmp");
    std::string cmd = Replaced(Replaced(Replaced(c.command, "IN", file), "OUT", pbm), "DPI", "200");
    cmd += " && /usr/bin/ppmtobmp " + pbm + " > " + bmp + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        return Pixels{};
    }
    return Decode(bmp);
}

TEST_F(BandRenderTest, WrittenOnlyFormatsAreUprightAndTurn) {
    for (const ReaderCase& c : kWrittenOnly) {
        SCOPED_TRACE(c.ext);
        if (!std::filesystem::exists(c.program)) {
            continue;
        }
        ResultRaster up(200, 100, 200);
        LinesPainter painter(kCornerMark);
        const std::string upright = dir / (std::string("up.") + c.ext);
        ASSERT_EQ(RenderBandsToFile(up, painter, upright, c.type, 0, texts), 0);
        Pixels p = ReadBack(c, upright, dir);
        ASSERT_GE(p.width, 200);  // MacPaint: its whole sheet
        EXPECT_TRUE(p.Black(30, 10));
        EXPECT_FALSE(p.Black(30, 89));

        ResultRaster turned(200, 100, 200);
        LinesPainter turnedPainter(kCornerMark);
        const std::string quarter = dir / (std::string("turned.") + c.ext);
        ASSERT_EQ(RenderBandsToFile(turned, turnedPainter, quarter, c.type, 90, texts), 0);
        EXPECT_EQ(turned.Header->biWidth, 100);
        p = ReadBack(c, quarter, dir);
        ASSERT_GE(p.width, 100);
        EXPECT_TRUE(p.Black(89, 30));   // top right
        EXPECT_FALSE(p.Black(10, 30));  // not top left
        if (c.type != IMGTYPE_MAC) {
            EXPECT_EQ(p.width, 100);
            EXPECT_EQ(p.height, 200);
        }
    }
}

TEST_F(BandRenderTest, TurnedCalsIsPatched) {
    ResultRaster raster(300, 200, 300);
    LinesPainter painter({{0, 15, 90, 15, 5}});
    const std::string out = dir / "turned.cal";
    ASSERT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_CAL, 270, texts), 0);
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
    LinesPainter painter;
    const std::string out = dir / "x.out";
    EXPECT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_COUNT + 5, 90, texts), -2);
    EXPECT_FALSE(std::filesystem::exists(out));  // no TIFF under the result's name
    EXPECT_EQ(RenderBandsToFile(raster, painter, out, IMGTYPE_COUNT + 5, 0, texts), -2);
    EXPECT_FALSE(std::filesystem::exists(out));
    ASSERT_FALSE(sink.status.empty());  // the library's error is shown
}

}  // namespace
