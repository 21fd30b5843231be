// Shapes end to end through the render callbacks into a 1-bit result: a plot's polygon with
// a sub-path filled without a seam across its hole, strokes of no length drawn as the pen's
// dot (in a plot and in a drawing), and a plot's pen-down runs drawn as their segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "RenderTestSupport.h"
#include "dwgkit/DwgKit.h"
#include "engine/Dwg.h"
#include "engine/Raster.h"
#include "engine/RasterRender.h"
#include "engine/hpgl/HpglConvert.h"

using namespace render_test;

namespace {

class Shapes : public ::testing::Test {
protected:
    void SetUp() override {
        IMGLOW_reset();
        HpglGlobalState().echoErrors = false;
    }
    // Renders the drawing (adopted) fitted into a result 400 pixels wide; pen n drawn
    // widths[n - 1] pixels wide where widths are given.
    Pixels Render(DwgKitDrawing* d, const std::string& name, const int* widths = nullptr) {
        CDwg dwg(0, dir_ / (name + ".dxf"), "", d, nullptr, 0);
        dwg.PixelPenWidths = widths;
        const auto [w, h] = dwg.GetExtents();
        CRaster raster;
        raster.Reset(100, 0, 400, static_cast<int>(400LL * h / std::max<long long>(w, 1)), 0, 0, 0);
        const std::string out = dir_ / (name + ".tif");
        EXPECT_EQ(RenderToFile(raster, dwg, w, h, out, IMGTYPE_TIF_G4, RenderWindow{}, 0,
                               RenderTexts{"t", "t"}),
                  0);
        return Decode(out);
    }
    Pixels RenderPlot(const std::string& plot, const std::string& name) {
        const std::string path = dir_ / (name + ".plt");
        std::ofstream(path, std::ios::binary) << plot;
        int error = 0;
        DwgKitDrawing* d = HpglConvertFile(path.c_str(), nullptr, &error);
        EXPECT_NE(d, nullptr) << error;
        return d ? Render(d, name) : Pixels{};
    }

    ReportRecorder sink_;
    ScratchDir dir_{"shapes"};
};

TEST_F(Shapes, PlotPolygonWithASubPathHasNoSeamAcrossItsHole) {
    // Two triangles in one polygon (the second a sub-path): a star whose middle, where they
    // overlap, is a hole under the even-odd rule.
    const Pixels p = RenderPlot(
        "IN;SP1;PA4000,4000;PR;PU0,1600;PM0;PD-1385,-2400;PD2771,0;PD-1385,2400;PM1;PU0,-3200;"
        "PD1385,2400;PD-2771,0;PD1385,-2400;PM2;FP;",
        "star");
    ASSERT_GT(p.width, 0);
    const Ink star = InkIn(p, 0, 0, p.width - 1, p.height - 1);
    ASSERT_GT(star.count, 0);
    const int cx = (star.minX + star.maxX) / 2, h = star.maxY - star.minY;
    // The hole spans the middle half of the star's height; its inside is white all through,
    // on the middle column too (where the rings' joining edge runs).
    const Ink hole =
        InkIn(p, cx - h / 10, star.minY + h * 3 / 10, cx + h / 10, star.minY + h * 7 / 10);
    EXPECT_EQ(hole.count, 0);
    // The points above and below are filled.
    EXPECT_TRUE(p.Black(cx, star.minY + h / 10));
    EXPECT_TRUE(p.Black(cx, star.minY + h * 9 / 10));
}

TEST_F(Shapes, StrokesOfNoLengthDrawThePensDot) {
    // A frame 100 mm square fixes the scale; dots at (25, 75) and (50, 50) mm: a pen put
    // down where it stands, and a move drawn to where it is.
    const Pixels plot = RenderPlot(
        "IN;SP1;PU0,0;PD4000,0,4000,4000,0,4000,0,0;PU1000,3000;PD1000,3000;PU;"
        "PA2000,2000;PD;PA2000,2000;PU;",
        "dots");
    // A drawing with a line of no length at (50, 50) in the same frame.
    DwgKitDrawing* d = DwgKitNewDrawing(nullptr, nullptr, 0, 6);
    DwgKitHandle ms = 0;
    ASSERT_TRUE(DwgKitFindBlock(d, "*MODEL_SPACE", &ms));
    const double lines[5][4] = {
        {0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0}, {50, 50, 50, 50}};
    for (const auto& l : lines) {
        DwgKitEntity e;
        e.type = dwgkit::kEntLine;
        DwgKitEntityInit(d, &e, nullptr);
        e.as<dwgkit::LineGeom>().start = {l[0], l[1], 0};
        e.as<dwgkit::LineGeom>().end = {l[2], l[3], 0};
        ASSERT_TRUE(DwgKitEntityAdd(d, DwgKitGetBlockEntities(d, ms), &e, nullptr));
    }
    const Pixels drawing = Render(d, "dot");
    struct Case {
        const Pixels& p;
        double x, y;  // share of the frame from its top left corner
    } cases[] = {{plot, 0.25, 0.25}, {plot, 0.5, 0.5}, {drawing, 0.5, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        ASSERT_GT(c.p.width, 0);
        const int x = static_cast<int>(c.x * (c.p.width - 1));
        const int y = static_cast<int>(c.y * (c.p.height - 1));
        // A one-pixel pen: its dot is about one pixel, where the point is.
        const Ink dot = InkIn(c.p, x - 10, y - 10, x + 10, y + 10);
        EXPECT_GE(dot.count, 1);
        EXPECT_LE(dot.count, 4);
        EXPECT_NEAR(dot.minX, x, 2);
        EXPECT_NEAR(dot.minY, y, 2);
    }
}

TEST_F(Shapes, PlotRunsDrawAsTheirSegmentsDrawnAsLines) {
    // Runs in wide pens (1: 9 pixels, 2: 4) and a one-pixel pen (3), with sharp turns, a
    // segment doubling back, one of no length and steps shorter than a pixel.
    const std::string plot =
        "IN;PU0,0;SP3;PD8000,0,8000,6000,0,6000,0,0;"
        "SP1;PU500,500;PD3000,5500,3100,500,3150,5400,3150,5400,1000,3000,7500,3100,7490,3105,"
        "7480,3090;SP2;PD7000,1000,5000,5500,5000,800;"
        "SP3;PU4000,1000;PD6000,1200,4100,1400,6000,1600,6000,1600,4000,1800;"
        "SP1;PU800,5800;PD7600,5790,7600,5800,800,5810;";
    const std::string path = dir_ / "runs.plt";
    std::ofstream(path, std::ios::binary) << plot;
    int widths[255] = {9, 4, 1};
    std::fill(widths + 3, widths + 255, 1);
    int error = 0;
    DwgKitDrawing* runs = HpglConvertFile(path.c_str(), nullptr, &error);
    DwgKitDrawing* lines = HpglConvertFile(path.c_str(), nullptr, &error);
    ASSERT_NE(runs, nullptr);
    ASSERT_NE(lines, nullptr);
    // The second drawing holds each polyline as its segments, lines in its place.
    DwgKitHandle ms = 0;
    ASSERT_TRUE(DwgKitFindBlock(lines, "*MODEL_SPACE", &ms));
    DwgKitEntityList* list = DwgKitGetBlockEntities(lines, ms);
    const std::vector<dwgkit::Entity> kept(list->items().begin(), list->items().end());
    list->clear();
    int polylines = 0;
    for (const dwgkit::Entity& e : kept) {
        DwgKitEntity rec = e;
        const auto* pl = e.get<dwgkit::LwPolylineGeom>();
        if (!pl) {
            ASSERT_TRUE(DwgKitEntityAdd(lines, list, &rec, nullptr));
            continue;
        }
        ++polylines;
        rec.type = dwgkit::kEntLine;
        for (std::size_t i = 1; i < pl->vertices.size(); ++i) {
            const auto& a = pl->vertices[i - 1];
            const auto& b = pl->vertices[i];
            rec.handle = 0;
            rec.set(dwgkit::LineGeom{{a.x, a.y, 0}, {b.x, b.y, 0}});
            ASSERT_TRUE(DwgKitEntityAdd(lines, list, &rec, nullptr));
        }
    }
    EXPECT_EQ(polylines, 5);
    const Pixels p = Render(runs, "runs", widths);
    const Pixels q = Render(lines, "lines", widths);
    ASSERT_GT(p.width, 0);
    EXPECT_GT(p.Count(), 0);
    EXPECT_EQ(p.width, q.width);
    EXPECT_EQ(p.height, q.height);
    EXPECT_TRUE(p.black == q.black);
}

}  // namespace
