// Regeneration through the host callbacks: view fitted into the device window (aspect
// kept, centred), clipping, colours, block transforms, fills.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dwgkit/DwgKit.h"

using namespace dwgkit;

namespace {

struct Op {
    char kind;  // M move, L line, P polygon, C colour
    int x = 0, y = 0;
    std::vector<int> pts;
};
std::vector<Op> g_ops;

void Install() {
    DwgKitReset();
    g_ops.clear();
    DwgKitSetMoveToCallback([](int x, int y) { g_ops.push_back({'M', x, y, {}}); });
    DwgKitSetLineToCallback([](int x, int y) { g_ops.push_back({'L', x, y, {}}); });
    DwgKitSetPolygonCallback([](const DwgKitPolygonRange* r, const int* p) {
        Op op{'P', 0, 0, {}};
        for (int i = r->first; i <= r->last; ++i) {
            op.pts.push_back(p[2 * i]);
            op.pts.push_back(p[2 * i + 1]);
        }
        g_ops.push_back(op);
    });
    DwgKitSetSelectColorCallback([](int c) { g_ops.push_back({'C', c, 0, {}}); });
}

std::string Trace() {
    std::string s;
    for (const auto& o : g_ops) {
        if (o.kind == 'P') {
            s += "P" + std::to_string(o.pts.size() / 2) + " ";
        } else if (o.kind == 'C') {
            s += "C" + std::to_string(o.x) + " ";
        } else {
            s += std::string(1, o.kind) + std::to_string(o.x) + "," + std::to_string(o.y) + " ";
        }
    }
    return s;
}

struct Fixture {
    DwgKitDrawing* d = DwgKitNewDrawing(nullptr, nullptr, 0, 6);
    ~Fixture() { DwgKitFreeDrawing(d); }
    DwgKitEntityList* list(const char* block = "*MODEL_SPACE") {
        DwgKitHandle h = 0;
        DwgKitFindBlock(d, block, &h);
        return DwgKitGetBlockEntities(d, h);
    }
    Entity& add(int type, const char* block = "*MODEL_SPACE") {
        DwgKitEntity rec;
        rec.type = static_cast<std::int16_t>(type);
        DwgKitEntityInit(d, &rec, nullptr);
        DwgKitEntityAdd(d, list(block), &rec, nullptr);
        return list(block)->items().back();
    }
    void line(double x0, double y0, double x1, double y1, int color = kColorByLayer,
              const char* block = "*MODEL_SPACE") {
        Entity& e = add(kEntLine, block);
        e.color = static_cast<std::int16_t>(color);
        e.as<LineGeom>().start = {x0, y0, 0};
        e.as<LineGeom>().end = {x1, y1, 0};
    }
    void regen(double cx, double cy, double w, double h, int x0, int y0, int x1, int y1) {
        DwgKitView v{cx, cy, w, h};
        const int win[4] = {x0, y0, x1, y1};
        ASSERT_EQ(DwgKitRegenView(d, &v, win, nullptr), 1);
    }
};

TEST(Regen, ViewIsFittedCentredAndClipped) {
    Install();
    Fixture f;
    f.line(0, 0, 100, 50);
    f.regen(50, 25, 100, 50, 0, 0, 1000, 1000);
    EXPECT_EQ(Trace(), "C7 M0,250 L1000,750 ");

    // A wide window: the drawing keeps its aspect and sits in the middle.
    g_ops.clear();
    f.regen(50, 25, 100, 50, 0, 0, 2000, 500);
    EXPECT_EQ(Trace(), "C7 M500,0 L1500,500 ");

    // Clipped to the window; a line wholly outside draws nothing.
    Install();
    Fixture g;
    g.line(-100, 25, 200, 25);
    g.line(-100, 80, 200, 80);
    g.regen(50, 25, 100, 50, 0, 0, 1000, 1000);
    EXPECT_EQ(Trace(), "C7 M0,500 L1000,500 ");
}

TEST(Regen, ColoursFollowLayerAndBlock) {
    Install();
    Fixture f;
    DwgKitLayerRecord layer;
    DwgKitLayerInit(f.d, &layer);
    layer.name = "OFF";
    layer.color = -4;
    ASSERT_EQ(DwgKitLayerAdd(f.d, &layer), 1);
    DwgKitLayerRecord odd;
    DwgKitLayerInit(f.d, &odd);
    odd.name = "ODD";
    odd.color = 300;  // out of range in a damaged file
    ASSERT_EQ(DwgKitLayerAdd(f.d, &odd), 1);
    f.line(0, 0, 10, 0, 2);
    f.add(kEntLine).layer = layer.handle;  // off: not drawn
    Entity& e = f.add(kEntLine);
    e.layer = odd.handle;
    e.as<LineGeom>().end = {10, 10, 0};
    Entity& byblock = f.add(kEntLine);
    byblock.color = kColorByBlock;  // at the top level BYBLOCK draws as 7
    byblock.as<LineGeom>().end = {0, 10, 0};
    f.regen(5, 5, 10, 10, 0, 0, 100, 100);
    EXPECT_EQ(Trace(), "C2 M0,0 L100,0 C7 M0,0 L100,100 M0,0 L0,100 ");
}

TEST(Regen, InsertsTransformTheirBlocks) {
    Install();
    Fixture f;
    Block* b = f.d->addBlock("B");
    f.line(0, 0, 1, 0, kColorByBlock, "B");
    ASSERT_EQ(b->entities.size(), 1u);
    Entity& ins = f.add(kEntInsert);
    ins.color = 3;
    auto& g = ins.as<InsertGeom>();
    g.block = "B";
    g.insert = {10, 10, 0};
    g.rotation = M_PI / 2;
    g.scale = {2, 2, 1};
    f.regen(10, 11, 4, 4, 0, 0, 400, 400);
    EXPECT_EQ(Trace(), "C3 M200,100 L200,300 ");

    // Arrays repeat the block; mirrored scales flip it.
    g_ops.clear();
    ins.as<InsertGeom>().rotation = 0;
    ins.as<InsertGeom>().scale = {-1, 1, 1};
    ins.as<InsertGeom>().columns = 2;
    ins.as<InsertGeom>().columnSpacing = 1;
    f.regen(10, 10, 4, 4, 0, 0, 400, 400);
    EXPECT_EQ(Trace(), "C3 M200,200 L100,200 M300,200 L200,200 ");

    // The entity callback sees the insert and its block's entities, nested copies intact.
    g_ops.clear();
    static int seen;
    seen = 0;
    DwgKitSetEntityCallback([](int, DwgKitEntity*) { ++seen; });
    f.regen(10, 10, 4, 4, 0, 0, 400, 400);
    EXPECT_EQ(Trace(), "C3 M200,200 L100,200 M300,200 L200,200 ");
    EXPECT_EQ(seen, 3);
    DwgKitSetEntityCallback(nullptr);

    // A block that inserts itself stops at the nesting limit.
    Install();
    Fixture r;
    r.d->addBlock("SELF");
    Entity& inner = r.add(kEntInsert, "SELF");
    inner.as<InsertGeom>().block = "SELF";
    Entity& outer = r.add(kEntInsert);
    outer.as<InsertGeom>().block = "SELF";
    r.regen(0, 0, 10, 10, 0, 0, 100, 100);
    EXPECT_EQ(Trace(), "");
}

TEST(Regen, SolidsAndWidePolylinesFillUnlessFillModeIsOff) {
    Install();
    Fixture f;
    Entity& s = f.add(kEntSolid);
    auto& q = s.as<QuadGeom>();
    q.corner[0] = {0, 0, 0};
    q.corner[1] = {10, 0, 0};
    q.corner[2] = {0, 10, 0};
    q.corner[3] = {10, 10, 0};
    f.regen(5, 5, 10, 10, 0, 0, 100, 100);
    ASSERT_EQ(Trace(), "C7 P4 ");
    // Corners 0, 1, 3, 2: a square, not a bow tie.
    EXPECT_EQ(g_ops[1].pts, (std::vector<int>{0, 0, 100, 0, 100, 100, 0, 100}));
    g_ops.clear();
    DwgKitGetHeader(f.d)->fillmode = 0;
    f.regen(5, 5, 10, 10, 0, 0, 100, 100);
    EXPECT_EQ(Trace(), "C7 M0,0 L100,0 L100,100 L0,100 L0,0 ");

    Install();
    Fixture w;
    Entity& lw = w.add(kEntLwPolyline);
    auto& pl = lw.as<LwPolylineGeom>();
    pl.constantWidth = 2;
    pl.vertices = {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}};
    w.regen(5, 0, 20, 20, 0, 0, 200, 200);
    ASSERT_EQ(Trace(), "C7 P4 ");
    EXPECT_EQ(g_ops[1].pts, (std::vector<int>{50, 110, 150, 110, 150, 90, 50, 90}));

    // Unfilled, a wide polyline is outlined as one shape, its edges mitred at the corner.
    Install();
    Fixture u;
    DwgKitGetHeader(u.d)->fillmode = 0;
    auto& el = u.add(kEntLwPolyline).as<LwPolylineGeom>();
    el.constantWidth = 2;
    el.vertices = {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, 0}};
    u.regen(5, 5, 20, 20, 0, 0, 200, 200);
    EXPECT_EQ(Trace(), "C7 M50,60 L140,60 L140,150 L160,150 L160,40 L50,40 L50,60 ");
    // Closed: the outer and the inner ring.
    g_ops.clear();
    el.flags = 1;
    el.vertices.push_back({0, 10, 0, 0, 0});
    u.regen(5, 5, 20, 20, 0, 0, 200, 200);
    EXPECT_EQ(Trace(),
              "C7 M60,60 L140,60 L140,140 L60,140 L60,60 "
              "M40,40 L160,40 L160,160 L40,160 L40,40 ");

    // The entity callback sees every entity first and may change it (no widths here).
    g_ops.clear();
    DwgKitSetEntityCallback([](int type, DwgKitEntity* e) {
        if (type == kEntLwPolyline)
            e->as<LwPolylineGeom>().constantWidth = 0;
    });
    w.regen(5, 0, 20, 20, 0, 0, 200, 200);
    EXPECT_EQ(Trace(), "C7 M50,100 L150,100 ");
}

TEST(Regen, CurvesStayOnTheirCircle) {
    Install();
    Fixture f;
    Entity& c = f.add(kEntCircle);
    c.as<CircleGeom>().radius = 10;
    Entity& lw = f.add(kEntLwPolyline);
    // A half circle by bulge 1 from (-10, 0) to (10, 0).
    lw.as<LwPolylineGeom>().vertices = {{-10, 0, 0, 0, 1}, {10, 0, 0, 0, 0}};
    f.regen(0, 0, 20, 20, 0, 0, 1000, 1000);
    int points = 0;
    for (const auto& o : g_ops) {
        if (o.kind != 'M' && o.kind != 'L')
            continue;
        ++points;
        EXPECT_NEAR(std::hypot(o.x - 500, o.y - 500), 500, 1.0) << o.x << "," << o.y;
    }
    EXPECT_GT(points, 60);
    // The bulged half lies below the chord (clockwise from the start's view).
    int below = 0, above = 0;
    bool second = false;
    for (const auto& o : g_ops) {
        if (o.kind == 'M')
            second = o.x < 10;
        if (second && o.kind == 'L')
            (o.y < 500 ? below : o.y > 501 ? above : below)++;
    }
    EXPECT_GT(below, 0);
    EXPECT_EQ(above, 0);
}

TEST(Regen, MeasuringPassReportsDrawnExtents) {
    Install();
    DwgKitSetMoveToCallback(nullptr);
    DwgKitSetLineToCallback(nullptr);
    Fixture f;
    f.line(-5, 2, 40, 7);
    Entity& c = f.add(kEntCircle);
    c.as<CircleGeom>().center = {0, 0, 0};
    c.as<CircleGeom>().radius = 3;
    DwgKitView header;
    ASSERT_EQ(DwgKitGetView(f.d, &header), 1);  // unset header extents: the limits
    EXPECT_EQ(header.width, 420);
    f.regen(0, 0, 1, 1, 0, 0, 10000, 10000);  // a view that shows almost nothing
    DwgKitView v;
    ASSERT_EQ(DwgKitGetView(f.d, &v), 1);
    EXPECT_NEAR(v.width, 45, 1e-9);
    EXPECT_NEAR(v.height, 10, 0.01);  // the circle as flattened
    EXPECT_NEAR(v.centerX, 17.5, 1e-9);
    double w = 0, h = 0;
    ASSERT_EQ(DwgKitGetRegenSize(f.d, &w, &h), 1);
    EXPECT_NEAR(w, 45, 1e-9);
    DwgKitFreeView(f.d);
    EXPECT_EQ(DwgKitGetRegenSize(f.d, &w, &h), 0);
}

TEST(Regen, DefpointsLayerIsNeverDrawn) {
    struct Case {
        const char* layer;
        const char* trace;
    } cases[] = {
        {"Defpoints", "C2 M0,0 L100,0 "},
        {"DEFPOINTS", "C2 M0,0 L100,0 "},
        {"Defpoints2", "C7 M0,0 L100,100 C2 M0,0 L100,0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        Install();
        Fixture f;
        DwgKitLayerRecord layer;
        DwgKitLayerInit(f.d, &layer);
        layer.name = c.layer;
        ASSERT_EQ(DwgKitLayerAdd(f.d, &layer), 1);
        Entity& e = f.add(kEntLine);
        e.layer = layer.handle;
        e.as<LineGeom>().end = {10, 10, 0};
        f.line(0, 0, 10, 0, 2);
        f.regen(5, 5, 10, 10, 0, 0, 100, 100);
        EXPECT_EQ(Trace(), c.trace);
    }
}

TEST(Regen, PointMarkersFollowTheirSizeButExtentsCountThePointAlone) {
    struct Case {
        double pdsize;
        int half;  // half the marker's size in pixels: 10 pixels a unit
    } cases[] = {
        {2, 10},     // drawing units
        {0, 25},     // 5 % of the view height
        {-20, 100},  // a share of the view height in percent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdsize);
        Install();
        Fixture f;
        f.d->header.pdmode = 3;  // a cross
        f.d->header.pdsize = c.pdsize;
        Entity& a = f.add(kEntPoint);
        a.as<PointGeom>().position = {40, 50, 0};
        Entity& b = f.add(kEntPoint);
        b.as<PointGeom>().position = {60, 55, 0};
        f.regen(50, 50, 100, 100, 0, 0, 1000, 1000);
        const auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
        const int h = c.half;
        EXPECT_EQ(Trace().rfind("C7 M" + at(400 - h, 500 - h) + " L" + at(400 + h, 500 + h) + " M" +
                                    at(400 - h, 500 + h) + " L" + at(400 + h, 500 - h),
                                0),
                  0u);
        DwgKitView v;
        ASSERT_EQ(DwgKitGetView(f.d, &v), 1);
        EXPECT_NEAR(v.width, 20, 1e-9);
        EXPECT_NEAR(v.height, 5, 1e-9);
        EXPECT_NEAR(v.centerX, 50, 1e-9);
        EXPECT_NEAR(v.centerY, 52.5, 1e-9);
    }
}

}  // namespace
