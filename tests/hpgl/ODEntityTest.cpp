// Entity builders and the conversion of plot files into drawings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ColorTables.h"
#include "engine/ODEntity.h"
#include "engine/ODLayer.h"
#include "engine/hpgl/HpglConvert.h"

namespace {

namespace fs = std::filesystem;

// Shorthand for the model-space entity list of the drawing, which the tests index and count
// directly.
auto& Items(COpenDWG& b) {
    return b.m_modelSpace->items();
}

// Writes a plot text to its own temporary file and removes it when the object goes out of scope;
// the name joins the process id and a per-process counter, so two plots in one test, or tests in
// parallel processes, never share a file.
class TempPlot {
public:
    explicit TempPlot(const std::string& text) {
        path_ = (fs::temp_directory_path() /
                 ("hpgl-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)))
                    .string();
        // Binary mode writes the bytes as given, so the carriage return in the letter and the 0x03
        // byte ending a label reach the converter unchanged.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempPlot() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
    // Shared by every TempPlot and only ever incremented, so each instance in the process gets a
    // new number.
    static inline int count_ = 0;
};

}  // namespace

TEST(ODEntity, LinesArcsCirclesAndExtents) {
    COpenDWG b;
    ASSERT_NE(b.m_drawing, nullptr);
    // The extents expected after this first line take the smaller x, 5, and the larger y, 20, of
    // its two end points.
    CODLine line(&b, 10, 20, 0, 5, 2, 0, 0, -1);
    ASSERT_NE(line.GetHandle(), 0u);
    EXPECT_EQ(line.GetColor(), dwgkit::kColorByLayer);  // -1 keeps BYLAYER
    // BYLAYER gives the colour of the layer (7 on layer 0), never reaching past the table.
    EXPECT_EQ(line.GetColorRGB(), PackRgb(0, 0, 0));
    EXPECT_DOUBLE_EQ(b.m_header->extmin.x, 5);
    EXPECT_DOUBLE_EQ(b.m_header->extmax.y, 20);

    // Colours given as RGB are turned into colour indices: pure red gives 1 here and (200, 0, 0)
    // gives 12 on the circle below; the arc also pulls the minimum x of the extents down to -2.
    CODArc arc(&b, 0, 0, 0, 2, 0, 1.5, 0, PackRgb(255, 0, 0));
    EXPECT_EQ(arc.GetColor(), 1);
    EXPECT_DOUBLE_EQ(b.m_header->extmin.x, -2);
    CODCircle circle(&b, 100, 100, 0, 10, 0, PackRgb(200, 0, 0));
    EXPECT_EQ(circle.GetColor(), 12);
    // 110 is the circle's centre x, 100, plus 10.
    EXPECT_DOUBLE_EQ(b.m_header->extmax.x, 110);
    ASSERT_EQ(Items(b).size(), 3u);
    EXPECT_EQ(Items(b)[1].type, dwgkit::kEntArc);
    EXPECT_DOUBLE_EQ(Items(b)[1].as<dwgkit::ArcGeom>().endAngle, 1.5);

    // Lookup and iteration.
    CODEntity first(&b, 0, 0);
    // The lookup builder starts at the first entity of model space, here the line.
    EXPECT_EQ(first.GetHandle(), line.GetHandle());
    // FindNext returns 1 and moves to the next entity of the given type, stepping over the arc
    // between.
    EXPECT_EQ(first.FindNext(dwgkit::kEntCircle), 1);
    EXPECT_EQ(first.GetHandle(), circle.GetHandle());
    // Past the last entity it returns 0 and clears the handle, which is what ends an iteration
    // loop.
    EXPECT_EQ(first.FindNext(0), 0);
    EXPECT_EQ(first.GetHandle(), 0u);
    // A builder given only the drawing binds to the first entity of its own kind, here the arc.
    CODArc found(&b);
    EXPECT_EQ(found.GetHandle(), arc.GetHandle());
    // Delete returns 1 and removes the entity from model space, leaving the line and the circle.
    EXPECT_EQ(found.Delete(), 1);
    EXPECT_EQ(Items(b).size(), 2u);
}

TEST(ODEntity, TextsShareAStylePerFace) {
    COpenDWG b;
    ASSERT_NE(b.m_drawing, nullptr);
    // Both texts name the same face but differ in height, weight and the following flag; they must
    // still share one style.
    CODText a(&b, 0, 0, 0, "0123456789", 3.5, "MS Gothic", 0, 400, false, 0, -1);
    CODText c(&b, 5, 5, 0, "x", 2, "MS Gothic", 0, 700, true, 0, -1);
    // Text grows the extents too: x reaches 28 from the ten-character string of height 3.5 at the
    // origin, and y reaches 7 from the text placed at (5, 5) with height 2.
    EXPECT_DOUBLE_EQ(b.m_header->extmax.x, 28);
    EXPECT_DOUBLE_EQ(b.m_header->extmax.y, 7);
    int styles = 0;
    DwgKitStyleRecord rec, gothic;
    // Rewind then Next walks the style table; the face appears upper-cased with its space made an
    // underscore, the same conversion ODTableName gives layer names.
    DwgKitStyleRewind(b.m_drawing);
    while (DwgKitStyleNext(b.m_drawing, &rec)) {
        if (rec.name == "MS_GOTHIC") {
            ++styles;
            gothic = rec;
        }
    }
    // Exactly one style for the face, whatever weight or flag each text gave.
    ASSERT_EQ(styles, 1);
    EXPECT_EQ(gothic.font, "Arial.ttf");
    EXPECT_EQ(a.m_entity.as<dwgkit::TextGeom>().style, gothic.handle);
    EXPECT_EQ(c.m_entity.as<dwgkit::TextGeom>().style, gothic.handle);
    // An empty face name does not fall back to the face's style.
    CODText plain(&b, 0, 0, 0, "x", 2, "", 0, 400, false, 0, -1);
    EXPECT_NE(plain.m_entity.as<dwgkit::TextGeom>().style, gothic.handle);
}

TEST(ODEntity, HatchPathsFromThePolygonBuffer) {
    COpenDWG b;
    ASSERT_NE(b.m_drawing, nullptr);
    // Each triple of the buffer feeds the hatch builder; the expectations below show these twelve
    // give two boundary paths.
    const HpglPolygonBuffer buffer = {
        {0, 0, 0}, {10, 0, 0}, {10, 0, 0},  {10, 10, 0},  {10, 10, 0}, {0, 0, 0},
        {0, 0, 0}, {0, 0, 10}, {20, 20, 5}, {0, 3.14, 0}, {0, 0, 0},   {0, 0, 10},
    };
    CODHatch h(&b, buffer, 0, PackRgb(0, 0, 0));
    ASSERT_NE(h.GetHandle(), 0u);
    const auto& g = h.m_entity.as<dwgkit::HatchGeom>();
    // The fill is solid; the second path holds a single edge of type 2 that carries a radius and
    // an end angle.
    EXPECT_EQ(g.pattern, "SOLID");
    ASSERT_EQ(g.paths.size(), 2u);
    EXPECT_EQ(g.paths[0].edges.size(), 3u);
    ASSERT_EQ(g.paths[1].edges.size(), 1u);
    EXPECT_EQ(g.paths[1].edges[0].type, 2);
    EXPECT_DOUBLE_EQ(g.paths[1].edges[0].radius, 5);
    EXPECT_DOUBLE_EQ(g.paths[1].edges[0].endAngle, 3.14);
    // Fills count for the extents.
    EXPECT_DOUBLE_EQ(b.m_header->extmax.x, 25);
    // Lookups of the hatch and image kinds use their own type codes.
    CODLine(&b, 0, 0, 0, 1, 1, 0, 0, -1);
    // Colour -1 again; this second hatch is the target of the iteration below.
    CODHatch again(&b, buffer, 0, -1);
    CODHatch first(&b);
    EXPECT_EQ(first.GetHandle(), h.GetHandle());
    // FindNext is passed the line type yet steps over the line between and lands on the second
    // hatch.
    EXPECT_EQ(first.FindNext(dwgkit::kEntLine), 1);
    EXPECT_EQ(first.GetHandle(), again.GetHandle());
    // No image exists, so the raster lookup ends with no handle and a zero resolution.
    CODRaster none(&b);
    EXPECT_EQ(none.GetHandle(), 0u);
    EXPECT_EQ(none.m_resolution, 0);
    // A builder without a drawing makes nothing.
    COpenDWG empty;
    // Close leaves the object without a drawing, so every builder given it afterwards produces
    // nothing.
    empty.Close();
    CODLine nothing(&empty, 0, 0, 0, 1, 1, 0, 0, -1);
    EXPECT_FALSE(nothing.IsValid());
    // Layer creation fails the same way and reports handle 0.
    CODLayer noLayer(&empty, "X", 0);
    EXPECT_EQ(noLayer.GetHandle(), 0u);
}

TEST(ODLayer, NamesColoursAndFailedAdds) {
    COpenDWG b;
    ASSERT_NE(b.m_drawing, nullptr);
    // The name is stored upper-cased with the space and slash made underscores, and black becomes
    // colour index 7.
    CODLayer page(&b, "Page 1/2", PackRgb(0, 0, 0));
    ASSERT_NE(page.GetHandle(), 0u);
    EXPECT_EQ(page.m_layer.name, "PAGE_1_2");
    EXPECT_EQ(page.m_layer.color, 7);
    EXPECT_TRUE(page.IsOn());
    // Each listed punctuation mark and the space become underscores, the hyphen is kept, letters
    // are upper-cased and the result is cut to 32 characters, which drops the letters after T and
    // every digit.
    EXPECT_EQ(ODTableName("a:b;c d\\e/f.g,h+i*j\"k#l-mnopqrstuvwxyz0123456789"),
              "A_B_C_D_E_F_G_H_I_J_K_L-MNOPQRST");
    // The same name again fails: no owner, no handle.
    CODLayer again(&b, "page 1/2", PackRgb(255, 0, 0));
    EXPECT_EQ(again.m_owner, nullptr);
    EXPECT_EQ(again.GetHandle(), 0u);
    // A layer that is off keeps its colour.
    DwgKitLayerSetState(b.m_drawing, page.GetHandle(), 0, 0, 0, 0);
    CODLayer off(&b, page.GetHandle());
    // An off layer stores its colour index negated, 7 as -7; IsOn then reads false while the RGB
    // still comes from index 7.
    EXPECT_EQ(off.m_layer.color, -7);
    EXPECT_FALSE(off.IsOn());
    EXPECT_EQ(off.GetColorRGB(), PackRgb(0, 0, 0));
    CODLayer red(&b, "R", PackRgb(255, 0, 0));
    DwgKitLayerSetState(b.m_drawing, red.GetHandle(), 0, 0, 0, 0);
    // The same holds for red: switched off, the layer still reports pure red, so the sign marks
    // only the state.
    EXPECT_EQ(CODLayer(&b, red.GetHandle()).GetColorRGB(), PackRgb(255, 0, 0));
}

TEST(HpglConvertFile, DrawingsFromPlotFiles) {
    // Error echoing is turned off; the tests read the codes through the error argument.
    HpglGlobalState().echoErrors = false;
    int error = 0;
    // A missing file gives no drawing and the open error.
    EXPECT_EQ(HpglConvertFile("/nonexistent/plot.plt", nullptr, &error), nullptr);
    EXPECT_EQ(error, kHpglErrorOpen);

    error = 0;
    // A file that opens but holds no plot commands gives the not-a-plot error.
    TempPlot letter("Dear Sir, this is a letter.\r\n");
    EXPECT_EQ(HpglConvertFile(letter.path(), nullptr, &error), nullptr);
    EXPECT_EQ(error, kHpglErrorNotHpgl);

    // Pen 10 draws a line on page 1; PG starts page 2, where pen 3 draws a circle, a polygon is
    // built between PM0 and PM2 and filled by FP, and LB writes a label ended by the 0x03 byte.
    TempPlot plot(
        "IN;SP10;PA0,0;PD400,0;PG;SP3;CI40;PM0;PD0,400,400,400;PM2;FP;"
        "LBText\x03");
    error = 0;
    DwgKitDrawing* d = HpglConvertFile(plot.path(), nullptr, &error);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(error, 0);
    DwgKitLayerRecord page1, page2;
    ASSERT_TRUE(DwgKitLayerFindByName(d, "PAGE1", &page1));
    ASSERT_TRUE(DwgKitLayerFindByName(d, "PAGE2", &page2));
    DwgKitHandle ms = 0;
    DwgKitFindBlock(d, "*MODEL_SPACE", &ms);
    const auto& items = DwgKitGetBlockEntities(d, ms)->items();
    // Four entities: the polygon shows up only as the hatch, with no line of its own.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].type, dwgkit::kEntLine);
    EXPECT_EQ(items[0].color, 1);  // pen 10 repeats the colour of index 1
    EXPECT_EQ(items[0].layer, page1.handle);
    // Plot coordinates are divided by 40: the plotted 400 becomes 10.
    EXPECT_DOUBLE_EQ(items[0].as<dwgkit::LineGeom>().end.x, 10);
    EXPECT_EQ(items[1].type, dwgkit::kEntCircle);
    // Each page becomes its own layer, PAGE1 and PAGE2.
    EXPECT_EQ(items[1].layer, page2.handle);
    EXPECT_EQ(items[1].color, 3);
    EXPECT_EQ(items[2].type, dwgkit::kEntHatch);
    EXPECT_EQ(items[3].type, dwgkit::kEntText);
    // The terminating byte is not part of the text.
    EXPECT_EQ(items[3].as<dwgkit::TextGeom>().text, "Text");
    // The converted drawing belongs to the caller and is freed here.
    DwgKitFreeDrawing(d);
}

// Lines drawn with the pen down, each going on where the last ended in the same pen, are
// kept as one polyline; whatever else comes between them ends the run.
TEST(HpglConvertFile, PenDownRunsBecomePolylines) {
    HpglGlobalState().echoErrors = false;
    // Expectation for one converted entity, in order: its type, its vertex count when it is a
    // polyline, its colour index and its page, 1 or 2.
    struct Kept {
        int type;
        std::size_t points;  // polylines only
        int color;
        int page;
    };
    constexpr int L = dwgkit::kEntLine, P = dwgkit::kEntLwPolyline, A = dwgkit::kEntArc,
                  C = dwgkit::kEntCircle;
    // 5000 pen-down points after the start at the origin, x stepping by 4 and y swinging between 0
    // and 40, so each point continues the last; with the start the run holds 5001 points, and cut
    // at 4096 the second part begins on the cut point, giving 5001 - 4096 + 1 = 906.
    std::string longRun = "IN;SP1;PA0,0;PD";
    for (int i = 1; i <= 5000; ++i) {
        longRun += (i > 1 ? "," : "") + std::to_string(i * 4) + "," + std::to_string(i % 2 * 40);
    }
    // Each case pairs a plot with the entities it must give, in model-space order.
    const struct {
        const char* name;
        std::string plot;
        std::vector<Kept> kept;
    } cases[] = {
        {"one run", "IN;SP1;PA0,0;PD400,0,400,400,0,400,0,0;", {{P, 5, 1, 1}}},
        {"a line on its own", "IN;SP1;PA0,0;PD400,400;", {{L, 0, 1, 1}}},
        {"pen change",
         "IN;SP1;PA0,0;PD400,0,400,400;SP2;PD0,400,0,0;",
         {{P, 3, 1, 1}, {P, 3, 2, 1}}},
        {"pen up", "IN;SP1;PA0,0;PD400,0,400,400;PU;PD0,400,0,0;", {{P, 3, 1, 1}, {P, 3, 1, 1}}},
        {"a gap", "IN;SP1;PA0,0;PD400,0;PU800,0;PD800,400,0,400;", {{L, 0, 1, 1}, {P, 3, 1, 1}}},
        {"an arc between",
         "IN;SP1;PA400,0;PD800,0;AA400,0,90;PD0,0,0,400;",
         {{L, 0, 1, 1}, {A, 0, 1, 1}, {P, 3, 1, 1}}},
        {"a circle between",
         "IN;SP1;PA0,0;PD400,0;CI100;PD400,400,0,400;",
         {{L, 0, 1, 1}, {C, 0, 1, 1}, {P, 3, 1, 1}}},
        {"a new page",
         "IN;SP1;PA0,0;PD400,0,400,400;PG;PD0,400,0,0;",
         {{P, 3, 1, 1}, {P, 3, 1, 2}}},
        // Cut after 4096 points; the cut point starts the next part.
        {"a very long run", longRun, {{P, 4096, 1, 1}, {P, 906, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempPlot plot(c.plot);
        int error = 0;
        DwgKitDrawing* d = HpglConvertFile(plot.path(), nullptr, &error);
        // The error code is printed when conversion fails.
        ASSERT_NE(d, nullptr) << error;
        DwgKitLayerRecord page1, page2;
        ASSERT_TRUE(DwgKitLayerFindByName(d, "PAGE1", &page1));
        // Only the new-page case has a second page, so this lookup is not asserted; page2 is
        // compared only for entries expecting page 2.
        DwgKitLayerFindByName(d, "PAGE2", &page2);
        DwgKitHandle ms = 0;
        DwgKitFindBlock(d, "*MODEL_SPACE", &ms);
        const auto& items = DwgKitGetBlockEntities(d, ms)->items();
        ASSERT_EQ(items.size(), c.kept.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Kept& k = c.kept[i];
            EXPECT_EQ(items[i].type, k.type) << i;
            EXPECT_EQ(items[i].color, k.color) << i;
            EXPECT_EQ(items[i].layer, k.page == 1 ? page1.handle : page2.handle) << i;
            // Vertex count and flags are checked only for polylines; for lines, arcs and circles
            // the points field stays 0, unused.
            if (const auto* pl = items[i].get<dwgkit::LwPolylineGeom>()) {
                EXPECT_EQ(pl->vertices.size(), k.points) << i;
                // Flags stay 0 even for the first case, whose run returns to its start point, so
                // runs are kept open.
                EXPECT_EQ(pl->flags, 0);
            }
        }
        DwgKitFreeDrawing(d);
    }
}

// A polyline holds the plotted points themselves, the drawing's extents are those its
// segments give as lines, and it is saved with the drawing.
TEST(HpglConvertFile, PolylinePointsAndExtents) {
    // Pen 3 draws from (400, 800) through three more points, the last repeating the one before it.
    TempPlot plot("IN;SP3;PA400,800;PD-400,800,1200,-40,1200,-40;");
    int error = 0;
    DwgKitDrawing* d = HpglConvertFile(plot.path(), nullptr, &error);
    ASSERT_NE(d, nullptr);
    DwgKitHandle ms = 0;
    DwgKitFindBlock(d, "*MODEL_SPACE", &ms);
    const auto& items = DwgKitGetBlockEntities(d, ms)->items();
    ASSERT_EQ(items.size(), 1u);
    const auto& v = items[0].as<dwgkit::LwPolylineGeom>().vertices;
    // The zero-length last segment is kept, so four vertices come back, not three.
    ASSERT_EQ(v.size(), 4u);
    const double xy[4][2] = {{10, 20}, {-10, 20}, {30, -1}, {30, -1}};  // the last of no length
    // Each plotted value is divided by 40: (400, 800) gives (10, 20) and -40 gives -1.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(v[i].x, xy[i][0]) << i;
        EXPECT_DOUBLE_EQ(v[i].y, xy[i][1]) << i;
        // Widths and bulge all zero: straight segments without width.
        EXPECT_EQ(v[i].startWidth + v[i].endWidth + v[i].bulge, 0);
    }
    const DwgKitHeader* h = DwgKitGetHeader(d);
    // The extents are the box around the four points, with z left at 0.
    EXPECT_DOUBLE_EQ(h->extmin.x, -10);
    EXPECT_DOUBLE_EQ(h->extmin.y, -1);
    EXPECT_DOUBLE_EQ(h->extmax.x, 30);
    EXPECT_DOUBLE_EQ(h->extmax.y, 20);
    EXPECT_DOUBLE_EQ(h->extmin.z, 0);
    EXPECT_DOUBLE_EQ(h->extmax.z, 0);

    // Saved as DXF (R14, and R12 where it becomes a POLYLINE) it reads back with its points.
    const std::string dxf = std::string(plot.path()) + ".dxf";
    // The same file name is written in each format in turn, and each pass reads the drawing back
    // and checks the points in order.
    for (int version : {6, 4}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(DwgKitSaveFile(d, dxf.c_str(), 1, version, 0, 6, 1, 1), 1);
        DwgKitDrawing* back = DwgKitOpenFile(dxf.c_str(), 1, 1);
        ASSERT_NE(back, nullptr);
        DwgKitFindBlock(back, "*MODEL_SPACE", &ms);
        const auto& read = DwgKitGetBlockEntities(back, ms)->items();
        ASSERT_EQ(read.size(), 1u);
        std::vector<double> got;
        // Either a light polyline or, in the older format, a polyline of vertex records; both are
        // flattened into x, y pairs.
        if (const auto* lw = read[0].get<dwgkit::LwPolylineGeom>()) {
            for (const auto& p : lw->vertices) {
                got.insert(got.end(), {p.x, p.y});
            }
        } else if (const auto* pl = read[0].get<dwgkit::PolylineGeom>()) {
            for (const auto& p : pl->vertices) {
                got.insert(got.end(), {p.position.x, p.position.y});
            }
        }
        EXPECT_EQ(got, (std::vector<double>{10, 20, -10, 20, 30, -1, 30, -1}));
        // The colour index survives the save and the read.
        EXPECT_EQ(read[0].color, 3);
        DwgKitFreeDrawing(back);
    }
    // The DXF file is not a TempPlot, so it is removed by hand.
    std::remove(dxf.c_str());
    DwgKitFreeDrawing(d);
}
