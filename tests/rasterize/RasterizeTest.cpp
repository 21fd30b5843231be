// The conversion job: pen files, the HPGL first-line marker, pixel size from scale,
// resolution, paper size and window, the size limits, refused scales and windows, the input
// types and the temporary Calcomp drawing, raster inputs saved in parts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "RasterizeTestSupport.h"
#include "engine/Dwg.h"
#include "engine/Raster.h"
#include "engine/Rasterize.h"
#include "platform/Paths.h"

using namespace rasterize_test;

namespace {

// Writes a drawing of the given lines ((x1, y1, x2, y2) each) as a DXF file.
void MakeDrawing(const std::string& path, const std::vector<std::array<double, 4>>& lines) {
    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed step stops this
    // drawing but lets the calling SetUp go on. The test is still marked failed.
    CDwg dwg;
    ASSERT_TRUE(dwg.NewDrawing());
    for (const auto& l : lines) {
        // Each line goes into the drawing as its own entity, and every one is passed the same last
        // argument, 7.
        ASSERT_TRUE(dwg.AddLine(l[0], l[1], l[2], l[3], 7));
    }
    ASSERT_TRUE(dwg.SaveAs(path, 6, 0));
}

// The four edges run corner to corner, (x0,y0) → (x0+w,y0) → (x0+w,y0+h) → (x0,y0+h) → back, so
// the frame is closed. Rectangle(0, 0, 210, 297) gives a drawing whose extents are 0..210 by
// 0..297.
std::vector<std::array<double, 4>> Rectangle(double x0, double y0, double w, double h) {
    return {{x0, y0, x0 + w, y0},
            {x0 + w, y0, x0 + w, y0 + h},
            {x0 + w, y0 + h, x0, y0 + h},
            {x0, y0 + h, x0, y0}};
}

// The cases show the reader's rules. The last value read fills every later pen ("35\n50\n25\n"
// leaves pens 4 to 255 at 25). Negative values and empty lines give 0, and an empty file gives 0
// throughout.
TEST(PenFile, ReadByTable) {
    ScratchDir dir("pens");
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> first;  // pens 1.. as far as given
        int last;                // pen 255
    } cases[] = {
        {"three lines", "35\n50\n25\n", {35, 50, 25, 25}, 25},
        {"empty file", "", {0, 0}, 0},
        {"no final line end", "35\n50", {35, 50, 50}, 50},
        {"Windows line ends", "35\r\n50\r\n", {35, 50, 50}, 50},
        {"as atoi reads: blanks, sign, trailing text", "  +12mm\n\t7 8\nabc\n", {12, 7, 0, 0}, 0},
        {"negative widths count as 0", "-35\n40\n-1\n", {0, 40, 0, 0}, 0},
        {"an empty line is width 0", "35\n\n", {35, 0, 0}, 0},
        {"numbers beyond int are cut to its range", "99999999999999\n", {2147483647}, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "p.pen", c.text);
        int pens[kPenCount];
        // Every slot starts at -99, so a slot the reader never writes shows up as -99 and fails
        // its comparison.
        std::fill(std::begin(pens), std::end(pens), -99);
        // Even the empty file is reported as read. Success here depends only on the file opening.
        ASSERT_TRUE(CRasterize::ReadPenFile(dir / "p.pen", pens));
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(pens[i], c.first[i]) << "pen " << i + 1;
        }
        // Index 254 is pen 255, the last pen this test checks.
        EXPECT_EQ(pens[254], c.last);
    }

    // At most 255 lines are read.
    std::string many;
    for (int n = 1; n <= 300; ++n) {
        many += std::to_string(n) + "\n";
    }
    WriteFile(dir / "many.pen", many);
    int pens[kPenCount];
    ASSERT_TRUE(CRasterize::ReadPenFile(dir / "many.pen", pens));
    EXPECT_EQ(pens[0], 1);
    EXPECT_EQ(pens[254], 255);

    // A missing file leaves the job's table as it was.
    CRasterize job;
    // 17 is a marker value. If it survives the failed load, the job's table was not touched.
    job.PenTable[0] = 17;
    job.SetPenFile(dir / "missing.pen");
    EXPECT_FALSE(job.LoadPenFile());
    EXPECT_EQ(job.PenTable[0], 17);
    // The path is set before the file is written. The file is read only when LoadPenFile runs, not
    // when the path is set.
    job.SetPenFile(dir / "p.pen");
    WriteFile(dir / "p.pen", "35\n50\n25\n");
    EXPECT_TRUE(job.LoadPenFile());
    EXPECT_EQ(job.PenTable[1], 50);
    // Pen 201 carries the last value, 25, as in the "three lines" case.
    EXPECT_EQ(job.PenTable[200], 25);
}

// Widths are hundredths of a millimetre, turned to pixels as width / 100 / 25.4 × dpi and rounded
// to the nearest pixel. For example, 35 at 300 dpi gives 0.35 / 25.4 × 300 = 4.13, so 4.
TEST(PenFile, WidthInPixels) {
    struct Case {
        int dpi, width, pixels;
    } cases[] = {
        {300, 35, 4},                                              // 4.13
        {400, 20, 3},                                              // 3.15
        {600, 25, 6},                                              // 5.91
        {300, 127, 15},                                            // 15.0
        {200, 19, 1},                                              // 1.496: rounds down
        {200, 20, 2},                                              // 1.575: rounds up
        {300, 0, 0},    {300, -50, 0}, {1200, 2147483647, 65535},  // an absurd pen stays drawable
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PenWidthPixels(c.dpi, c.width), c.pixels) << c.dpi << " dpi, " << c.width;
    }
}

// The folder and name are joined with a backslash unless the folder already ends in a separator.
// Blanks around the folder are dropped: " C:\\OUT " plus PLAN1.TIF gives C:\\OUT\\PLAN1.TIF. A
// blank name, "..", a name ending in "/", or a missing "!" gives only the folder.
TEST(HpglMarker, ParseByTable) {
    struct Case {
        const char* line;
        const char* result;
        bool folderOnly;
    } cases[] = {
        {"%PLOTMILL1%#PATH: C:\\OUT #NAME:PLAN1.TIF!", "C:\\OUT\\PLAN1.TIF", false},
        {"%QUARNETO1%#PATH:/srv/out/#NAME:plan 2.tif!;IN;", "/srv/out/plan 2.tif", false},
        {"IN;%PLOTMILL1%#PATH:out#NAMEa.tif!", "out\\a.tif", false},
        // Both markers: the older one is looked for first.
        {"%PLOTMILL1%#PATH:a#NAME:1.tif! %QUARNETO1%#PATH:b#NAME:2.tif!", "b\\2.tif", false},
        // Without "#PATH:" the first five characters after the marker are cut.
        {"%PLOTMILL1%12345dir#NAME:x.cal!", "dir\\x.cal", false},
        // Without "#NAME" there is no folder, and five more characters are cut.
        {"%PLOTMILL1%#PATH:12345x.tif!", "\\x.tif", false},
        // No "!": no name, the folder alone.
        {"%PLOTMILL1%#PATH: C:\\OUT #NAME:PLAN1.TIF", "C:\\OUT\\", true},
        {"%PLOTMILL1%#PATH:/srv/out/#NAME: !", "/srv/out/", true},
        {"%PLOTMILL1%#PATH:/srv/out/#NAME:..!", "/srv/out/..", true},
        {"%PLOTMILL1%#PATH:/srv/#NAME:out/!", "/srv/out/", true},
        {"IN;SP1;PD100,100;", "", false},
        {"", "", false},
        {"%PLOTMILL1", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The flag starts at the opposite of the expected value, so the check passes only if the
        // parser writes it, whichever way.
        bool folder = !c.folderOnly;
        EXPECT_EQ(ParseHpglMarker(c.line, &folder), c.result);
        EXPECT_EQ(folder, c.folderOnly);
    }
}

TEST(HpglMarker, ReadFromFile) {
    ScratchDir dir("marker");
    WriteFile(dir / "a.plt", "%PLOTMILL1%#PATH: C:\\OUT #NAME:PLAN1.TIF!\nIN;PD;\n");
    // The marker's line ends with "\n" and is followed by HPGL. Only the first line is searched.
    EXPECT_EQ(CRasterize::ReadHpglMarker(dir / "a.plt"), "C:\\OUT\\PLAN1.TIF");
    // A folder is never a result name.
    WriteFile(dir / "b.plt", "%PLOTMILL1%#PATH: C:\\OUT #NAME:PLAN1.TIF\r\nIN;\n");
    EXPECT_EQ(CRasterize::ReadHpglMarker(dir / "b.plt"), "");
    // Only the first 4095 characters of the first line count.
    WriteFile(dir / "c.plt", std::string(4090, ' ') + "%PLOTMILL1%#PATH:x#NAME:y!\n");
    EXPECT_EQ(CRasterize::ReadHpglMarker(dir / "c.plt"), "");
    // Here 4070 blanks plus the 25-character marker make exactly 4095. The marker fits, and its
    // empty folder gives "\\y".
    WriteFile(dir / "d.plt", std::string(4070, ' ') + "%PLOTMILL1%#PATH:#NAME:y!\n");
    EXPECT_EQ(CRasterize::ReadHpglMarker(dir / "d.plt"), "\\y");
    EXPECT_EQ(CRasterize::ReadHpglMarker(dir / "missing.plt"), "");
    WriteFile(dir / "e.plt", "");
    EXPECT_EQ(CRasterize::ReadHpglMarker(dir / "e.plt"), "");
}

// Each test gets three DXF frames built fresh in its scratch folder: A4 at the origin, 1000 × 500,
// and A4 moved to (100, 50). The recorder collects progress and status reports; the tests read its
// progress and status lists.
class RasterizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        IMGLOW_reset();
        MakeDrawing(dir / "a4.dxf", Rectangle(0, 0, 210, 297));
        MakeDrawing(dir / "wide.dxf", Rectangle(0, 0, 1000, 500));
        MakeDrawing(dir / "offset.dxf", Rectangle(100, 50, 210, 297));
    }
    // Dpi is preset to 300. A return of 1 from LoadVectorFile means a drawing was loaded with no
    // marker naming the result.
    std::unique_ptr<CRasterize> Load(const std::string& name) {
        auto job = std::make_unique<CRasterize>();
        job->SetInputFile(dir / name);
        job->Dpi = 300;
        EXPECT_EQ(job->LoadVectorFile(kVectorDwg, ""), 1);
        return job;
    }
    ReportRecorder sink;
    ScratchDir dir{"job"};
};

// Sizes are mm / 25.4 × dpi × scale1 / scale2, truncated. A4 at 300 dpi: 210 → 2480.3 → 2480, 297
// → 3507.9 → 3507. The window case is 100 × 100 mm at 300 dpi, giving 1181 × 1181, and its 1:2
// scale is ignored.
TEST_F(RasterizeTest, PixelSizeByTable) {
    struct Case {
        const char* what;
        const char* drawing;
        int dpi;
        double scale1, scale2;
        int fixed;
        double width, height;
        int userI1;  // 0: not used
        int x1, y1, x2, y2;
        int w, h;
    } cases[] = {
        {"A4 at 300 dpi, 1:1", "a4.dxf", 300, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2480, 3507},
        {"1:2 halves", "a4.dxf", 300, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1240, 1753},
        {"2:1 doubles", "a4.dxf", 200, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3307, 4677},
        {"fixed size ignores scale", "a4.dxf", 300, 5, 1, 1, 100, 50, 0, 0, 0, 0, 0, 1181, 590},
        {"USERI1 4: A4 paper", "wide.dxf", 300, 1, 1, 0, 0, 0, 4, 0, 0, 0, 0, 2480, 3507},
        {"USERI1 1: A1 paper", "wide.dxf", 300, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 9933, 7015},
        {"USERI1 3: A3 paper", "wide.dxf", 100, 1, 1, 0, 0, 0, 3, 0, 0, 0, 0, 1653, 1169},
        {"USERI1 5: the drawing's size", "wide.dxf", 100, 1, 1, 0, 0, 0, 5, 0, 0, 0, 0, 3937, 1968},
        {"window overrides the size", "a4.dxf", 300, 1, 2, 0, 0, 0, 0, 10, 200, 110, 100, 1181,
         1181},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = Load(c.drawing);
        ASSERT_TRUE(job->Drawing);
        // Dpi is set again after Load, so each case's resolution replaces the 300 that Load set.
        job->Dpi = c.dpi;
        job->Scale1 = c.scale1;
        job->Scale2 = c.scale2;
        job->FixedSize = c.fixed;
        job->Width = c.width;
        job->Height = c.height;
        job->X1 = c.x1, job->Y1 = c.y1, job->X2 = c.x2, job->Y2 = c.y2;
        if (c.userI1) {
            job->UseUserI1 = 1;
            // The paper choice is taken from the drawing header's first useri value, and only when
            // UseUserI1 is set. The A1 and A3 cases come out landscape (9933 × 7015 at 300 dpi),
            // the A4 case portrait.
            job->Drawing->Header->useri[0] = c.userI1;
        }
        RasterGeometry g;
        ASSERT_EQ(job->ComputeGeometry(g), 0);
        EXPECT_EQ(g.width, c.w);
        EXPECT_EQ(g.height, c.h);
        // A fixed size keeps the caller's Width, so the drawing's own width can only be checked
        // when no fixed size is set.
        if (!c.fixed) {
            // The drawing's size in drawing units is left in Width and Height.
            EXPECT_NEAR(job->Width, std::string(c.drawing) == "a4.dxf" ? 210 : 1000, 1e-3);
        }
    }
}

// 10,000,000 units over 297 mm is 33,670.03 units a millimetre, rounded to the nearest unit. X1 =
// 10 gives 336,700.3 → 336,700. Y counts down from the top: Y1 = 200 gives 6,734,006.7 →
// 6,734,007, so top is 10,000,000 - 6,734,007.
TEST_F(RasterizeTest, WindowSourceRectangle) {
    // A4 drawing: 10,000,000 units for 297 mm.
    auto job = Load("a4.dxf");
    job->X1 = 10, job->Y1 = 200, job->X2 = 110, job->Y2 = 100;
    RasterGeometry g;
    ASSERT_EQ(job->ComputeGeometry(g), 0);
    EXPECT_EQ(g.source.left, 336700);
    EXPECT_EQ(g.source.top, 10000000 - 6734007);
    EXPECT_EQ(g.source.right, 3703704);
    EXPECT_EQ(g.source.bottom, 10000000 - 3367003);

    // The same window on a drawing moved to (100, 50): in the drawing's own coordinates, or
    // measured from its lower-left corner.
    auto moved = Load("offset.dxf");
    // This is the same window as above, moved by the drawing's offset of (100, 50), in the
    // drawing's own coordinates.
    moved->X1 = 110, moved->Y1 = 250, moved->X2 = 210, moved->Y2 = 150;
    RasterGeometry a;
    ASSERT_EQ(moved->ComputeGeometry(a), 0);
    auto relative = Load("offset.dxf");
    relative->WindowRelative = 1;
    relative->X1 = 10, relative->Y1 = 200, relative->X2 = 110, relative->Y2 = 100;
    RasterGeometry b;
    ASSERT_EQ(relative->ComputeGeometry(b), 0);
    EXPECT_NEAR(a.source.left, b.source.left, 1);
    EXPECT_NEAR(a.source.top, b.source.top, 1);
    EXPECT_NEAR(a.source.right, b.source.right, 1);
    EXPECT_NEAR(a.source.bottom, b.source.bottom, 1);
    // The relative window on the moved drawing gives the same source as the plain window on the
    // drawing at the origin. Source rectangles are measured from the drawing's own extents, not
    // from the coordinate origin.
    EXPECT_NEAR(b.source.left, g.source.left, 1);
}

// A4 at 300 dpi is 2480 × 3507 pixels (see the table above), so the limits are inclusive.
TEST_F(RasterizeTest, SizeLimits) {
    struct Case {
        int maxWidth, maxHeight, result;
    } cases[] = {
        {2480, 3507, 0},   // exactly the limits
        {2479, 3507, -1},  // one pixel too wide
        {2480, 3506, -1},  // one pixel too high
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxWidth);
        auto job = Load("a4.dxf");
        job->Dpi = 300;
        job->MaxWidth = c.maxWidth;
        job->MaxHeight = c.maxHeight;
        job->Format = 10;
        job->SetOutputFile(dir / "limit.tif");
        // A return of -1 means the size was refused; the next check shows the drawing is released
        // as well.
        EXPECT_EQ(job->Rasterize(), c.result);
        // Too large: no drawing is left.
        EXPECT_EQ(job->Drawing == nullptr, c.result == -1);
    }
}

// Bad scales, a resolution of 0 and a NaN fixed width return -1 and drop the drawing. Empty,
// inverted or out-of-range windows, and results under a pixel, return -2 and keep it. For example,
// 1:100000 at 300 dpi makes 297 mm about 0.035 px.
TEST_F(RasterizeTest, RefusedScalesAndWindows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double scale1, scale2;
        int dpi;
        int fixed;
        double width;
        int x1, y1, x2, y2;
        int result;
        bool keepsDrawing;
    } cases[] = {
        {"scale 0:1", 0, 1, 300, 0, 0, 0, 0, 0, 0, -1, false},
        {"scale 1:0", 1, 0, 300, 0, 0, 0, 0, 0, 0, -1, false},
        {"scale NaN", nan, 1, 300, 0, 0, 0, 0, 0, 0, -1, false},
        {"scale infinite", 1, inf, 300, 0, 0, 0, 0, 0, 0, -1, false},
        {"negative scale", -1, 1, 300, 0, 0, 0, 0, 0, 0, -1, false},
        {"resolution 0", 1, 1, 0, 0, 0, 0, 0, 0, 0, -1, false},
        {"fixed width NaN", 1, 1, 300, 1, nan, 0, 0, 0, 0, -1, false},
        {"window without width", 1, 1, 300, 0, 0, 10, 100, 10, 50, -2, true},
        {"window without height", 1, 1, 300, 0, 0, 10, 50, 100, 50, -2, true},
        {"window turned inside out", 1, 1, 300, 0, 0, 100, 50, 10, 100, -2, true},
        {"window smaller than a pixel", 1, 1, 10, 0, 0, 10, 11, 11, 10, -2, true},
        {"window beyond every coordinate", 1, 1, 300, 0, 0, 0, 2000000000, 2000000000, 0, -2, true},
        {"result under one pixel", 1, 100000, 300, 0, 0, 0, 0, 0, 0, -2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = Load("a4.dxf");
        job->Scale1 = c.scale1;
        job->Scale2 = c.scale2;
        job->Dpi = c.dpi;
        job->FixedSize = c.fixed;
        job->Width = c.width;
        // Height is a valid 10 in every case, so the fixed-size case is refused only for its NaN
        // width.
        job->Height = 10;
        job->X1 = c.x1, job->Y1 = c.y1, job->X2 = c.x2, job->Y2 = c.y2;
        job->Format = 10;
        job->SetOutputFile(dir / "refused.tif");
        EXPECT_EQ(job->Rasterize(), c.result);
        EXPECT_EQ(job->Drawing != nullptr, c.keepsDrawing);
        // No refusal leaves an output file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "refused.tif"));
    }
    // A result under one pixel is told apart from the other refusals.
    auto tiny = Load("a4.dxf");
    tiny->Scale2 = 100000;
    RasterGeometry g;
    // The sub-pixel result gets its own code, kGeometryEmpty, straight from ComputeGeometry,
    // before anything is written.
    EXPECT_EQ(tiny->ComputeGeometry(g), CRasterize::kGeometryEmpty);
    // Without a drawing nothing is written.
    CRasterize empty;
    empty.SetOutputFile(dir / "refused.tif");
    // A job with no drawing loaded still returns -2 and writes nothing.
    EXPECT_EQ(empty.Rasterize(), -2);
}

TEST_F(RasterizeTest, ProgressRunsThroughTheBandsToTheFinishedFile) {
    // A4 at 300 dpi is 2480 x 3507 pixels: bands of 1612 rows, three of them, a step of
    // 75 / (3507 / 1612 + 1) = 25. The file is complete at 100; a turned one is read back,
    // turned and written again on the way.
    struct Case {
        int rotate;
        std::vector<int> progress;
    } cases[] = {
        {0, {1, 26, 51, 75, 100}},
        {90, {1, 26, 51, 75, 83, 91, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        auto job = Load("a4.dxf");
        job->Format = IMGTYPE_TIF_G4;
        job->Rotate = c.rotate;
        job->SetOutputFile(dir / "progress.tif");
        // The recorder is shared across the loop, so its progress list is cleared before each run.
        sink.progress.clear();
        ASSERT_EQ(job->Rasterize(), 0);
        EXPECT_EQ(sink.progress, c.progress);
    }
}

TEST_F(RasterizeTest, PdfIsWrittenAsTiffPackBits) {
    auto job = Load("a4.dxf");
    job->Dpi = 50;
    // Format 59 is asked for with a .pdf name; the file written is identified by its content,
    // which is TIFF PackBits.
    job->Format = 59;
    job->SetOutputFile(dir / "result.pdf");
    ASSERT_EQ(job->Rasterize(), 0);
    EXPECT_EQ(IMGLOW_get_filetype((dir / "result.pdf").c_str()), IMGTYPE_TIF_PACKBITS);
    ASSERT_NE(job->GetRaster(), nullptr);
    // 210 / 25.4 × 50 = 413.4 and 297 / 25.4 × 50 = 584.7, truncated to 413 × 584. The raster
    // stays reachable through GetRaster after Rasterize.
    EXPECT_EQ(job->GetRaster()->GetSize(), (std::pair<int, int>{413, 584}));
    EXPECT_EQ(job->GetRaster()->GetResolution(), 50);
    if (HaveTool("/usr/bin/tiffinfo")) {
        EXPECT_NE(RunTool("/usr/bin/tiffinfo '" + (dir / "result.pdf") + "'").find("PackBits"),
                  std::string::npos);
    }
}

// Unknown types and bad drawings return -2, and Calcomp or HPGL failures return -1. A drawing is
// held only when the result is positive.
TEST_F(RasterizeTest, InputTypesAndTemporaryDrawing) {
    struct Case {
        const char* what;
        int type;
        std::string bytes;  // empty: the file does not exist
        int result;
    } cases[] = {
        {"unknown type", 3, "x", -2},
        {"negative type", -1, "x", -2},
        {"missing drawing", kVectorDwg, "", -2},
        {"drawing that is no drawing", kVectorDwg, "not a drawing\n", -2},
        {"Calcomp plot", kVectorCalcomp,
         CalcompPlot{}.Values({2, 34, 3, 8, 32, 1, 36, 33, 3, 8, 35, 1, 36}).Build(), 1},
        {"Calcomp plot with a bad lead-in", kVectorCalcomp,
         CalcompPlot{}.Init({1, 1, 1, 1}).Build(), -1},
        {"Calcomp plot cut inside a move", kVectorCalcomp,
         CalcompPlot{}.Values({2, 16, 1, 2}).Build(), -1},
        {"missing Calcomp plot", kVectorCalcomp, "", -1},
        {"HPGL without HPGL", kVectorHpgl, std::string(64, '\x01'), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir / "input.bin";
        // Removing the file first makes an empty byte string mean the file is absent, not left
        // over from the case before.
        std::filesystem::remove(in);
        if (!c.bytes.empty()) {
            WriteFile(in, c.bytes);
        }
        CRasterize job;
        job.SetInputFile(in);
        // "keep" is a sentinel output name. No case here has a marker, so the output name must
        // come back unchanged.
        job.SetOutputFile("keep");
        EXPECT_EQ(job.LoadVectorFile(c.type, ""), c.result);
        EXPECT_EQ(job.Drawing != nullptr, c.result > 0);
        EXPECT_EQ(job.GetOutputFile(), "keep");
        // In the good Calcomp plot, operands 34, 3, 8 are a move of 3 × 64 + 8 = 200 steps, hence
        // a drawing width of 200.
        if (c.type == kVectorCalcomp && c.result == 1) {
            // The temporary drawing lives as long as the drawing.
            EXPECT_EQ(dir.TempFiles(), 1);
            EXPECT_NEAR(job.Drawing->SizeX, 200, 1e-6);
        }
        // Releasing the drawing must remove the temporary Calcomp drawing, leaving no temp files
        // for every case.
        job.Drawing.reset();
        EXPECT_EQ(dir.TempFiles(), 0);
    }
}

// A return of 2 means the marker set the output file. A marker naming only a folder, or an
// existing folder, returns -1 and leaves the sentinel "keep".
TEST_F(RasterizeTest, HpglMarkerNamesTheResult) {
    const std::string body = "IN;SP1;PU0,0;PD4000,0,4000,4000;\n";
    struct Case {
        const char* what;
        std::string firstLine;
        int result;
        std::string outFile;
    } cases[] = {
        {"marker with a name", "%PLOTMILL1%#PATH: " + (dir / "out") + " #NAME:PLAN1.TIF!\n", 2,
         dir / "out/PLAN1.TIF"},
        {"no marker", "", 1, "keep"},
        {"marker naming a folder", "%PLOTMILL1%#PATH: " + (dir / "out") + " #NAME:PLAN1.TIF\n", -1,
         "keep"},
        // Shell words in the name are only characters of a file name.
        {"marker with shell words",
         "%PLOTMILL1%#PATH:" + (dir / "out") + "#NAME:a;touch x $(touch y) `z`.tif!\n", 2,
         dir / "out/a;touch x $(touch y) `z`.tif"},
        {"marker naming an existing folder",
         "%QUARNETO1%#PATH:" + dir.path().string() + "#NAME:out!\n", -1, "keep"},
    };
    // The marker's folder exists before any case runs, so the cases that write a result have
    // somewhere to put it.
    std::filesystem::create_directories(dir / "out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "plot.plt", c.firstLine + body);
        CRasterize job;
        job.SetInputFile(dir / "plot.plt");
        job.SetOutputFile("keep");
        EXPECT_EQ(job.LoadVectorFile(kVectorHpgl, ""), c.result);
        std::string out = job.GetOutputFile();
        if (c.result == 2) {
            // The folder is separated from the name as the marker writes it.
            EXPECT_EQ(platform::NormalizeSeparators(out), c.outFile);
            job.Dpi = 100;
            job.Format = 10;
            ASSERT_EQ(job.Rasterize(), 0);
            EXPECT_TRUE(std::filesystem::exists(c.outFile));
            EXPECT_FALSE(std::filesystem::exists(dir / "x"));
            // "x" would land in the scratch folder and "y" in the working directory if the name
            // were run by a shell. Neither may exist.
            EXPECT_FALSE(std::filesystem::exists("y"));
        } else {
            EXPECT_EQ(out, c.outFile);
        }
    }
}

// The first job writes a 413 × 584 TIFF at 50 dpi, used as the raster input below.
TEST_F(RasterizeTest, RasterInputSavedInParts) {
    // A result of the A4 drawing serves as raster input.
    auto job = Load("a4.dxf");
    job->Dpi = 50;
    job->Format = 10;
    job->SetOutputFile(dir / "in.tif");
    ASSERT_EQ(job->Rasterize(), 0);

    CRasterize raster;
    raster.SetInputFile(dir / "in.tif");
    ASSERT_EQ(raster.LoadRasterFile(), 0);
    EXPECT_EQ(raster.GetRaster()->GetSize(), (std::pair<int, int>{413, 584}));
    raster.Rotate = 90;
    raster.Format = 43;
    raster.WindowRelative = 1;
    // Two parts of the turned image (584 x 413): it is turned once, before the first.
    raster.X1 = 0, raster.Y1 = 0, raster.X2 = 300, raster.Y2 = 413;
    raster.SetOutputFile(dir / "part1.png");
    ASSERT_EQ(raster.SaveRasterResult(), 0);
    raster.X1 = 300, raster.X2 = 584;
    raster.SetOutputFile(dir / "part2.png");
    ASSERT_EQ(raster.SaveRasterResult(), 0);
    // After two saves the raster is 584 × 413, not back to 413 × 584, which shows the second save
    // did not turn it again.
    EXPECT_EQ(raster.GetRaster()->GetSize(), (std::pair<int, int>{584, 413}));
    const Pixels p1 = Decode(dir / "part1.png");
    const Pixels p2 = Decode(dir / "part2.png");
    EXPECT_EQ(p1.width, 300);
    EXPECT_EQ(p1.height, 413);
    EXPECT_EQ(p2.width, 284);
    EXPECT_EQ(p2.height, 413);

    // The whole image, no window.
    raster.WindowRelative = 0;
    raster.SetOutputFile(dir / "whole.tif");
    raster.Format = 10;
    ASSERT_EQ(raster.SaveRasterResult(), 0);
    EXPECT_EQ(Decode(dir / "whole.tif").width, 584);

    // Inputs that do not open.
    struct Bad {
        const char* what;
        std::string bytes;
    } bad[] = {{"missing", ""}, {"not an image", "hello, world\n"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        std::filesystem::remove(dir / "bad.img");
        if (!b.bytes.empty()) {
            WriteFile(dir / "bad.img", b.bytes);
        }
        CRasterize r;
        r.SetInputFile(dir / "bad.img");
        // A load failure is a positive code, and saving afterwards returns a negative one without
        // creating the file.
        EXPECT_GT(r.LoadRasterFile(), 0);
        r.SetOutputFile(dir / "never.tif");
        EXPECT_LT(r.SaveRasterResult(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "never.tif"));
    }
    // A TIFF cut short: the decoder's error made positive.
    const auto whole = std::filesystem::file_size(dir / "in.tif");
    std::filesystem::copy_file(dir / "in.tif", dir / "cut.tif");
    // Half a valid TIFF opens but fails to decode, and that failure also comes back as a positive
    // code.
    std::filesystem::resize_file(dir / "cut.tif", whole / 2);
    CRasterize cut;
    cut.SetInputFile(dir / "cut.tif");
    EXPECT_GT(cut.LoadRasterFile(), 0);
}

// A raster input that names no resolution (a PNG without pHYs here) is written at the job's
// Dpi; one that names its own keeps it.
TEST_F(RasterizeTest, RasterInputWithoutResolutionTakesTheJobsDpi) {
    for (const int sourceDpi : {0, 300}) {
        SCOPED_TRACE(sourceDpi);
        // The resolution passed in is read back from the PNG's header field. 0 stands for a PNG
        // that records no resolution.
        const ImgKitHeader h = MakeBitmapInfoHeader(64, 32, sourceDpi, 1);
        const int image = IMG_create_bitmap(&h, 0);
        ASSERT_GE(image, 0);
        const std::string png = dir / "source.png";
        ASSERT_EQ(IMG_save_bitmap(image, png.c_str(), IMGTYPE_PNG), 0);
        IMG_delete_bitmap(image);
        ImgKitHeader read{};
        ASSERT_EQ(IMGLOW_get_fileinfo(png.c_str(), &read), 0);
        ASSERT_EQ(read.biXPelsPerMeter, sourceDpi);

        CRasterize r;
        r.Dpi = 200;
        r.Format = 10;
        r.SetInputFile(png);
        ASSERT_EQ(r.LoadRasterFile(), 0);
        // The raster keeps the file's resolution when it has one and takes the job's Dpi of 200
        // otherwise; the saved TIFF carries the same value.
        EXPECT_EQ(r.GetRaster()->GetResolution(), sourceDpi ? sourceDpi : 200);
        // A new file each time: a TIFF saved onto one adds a page.
        const std::string result = dir / ("result" + std::to_string(sourceDpi) + ".tif");
        r.SetOutputFile(result);
        ASSERT_EQ(r.SaveRasterResult(), 0);
        EXPECT_EQ(Decode(result).dpi, sourceDpi ? sourceDpi : 200);
    }
}

}  // namespace
