// Linetypes: dash patterns scaled by LTSCALE and the entity's scale, BYLAYER and BYBLOCK
// resolution, patterns along arcs and polylines (PLINEGEN), dots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RegenRecorder.h"
#include "dwgkit/LinetypeDash.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

struct Piece {
    double x0, y0, x1, y1;
};

std::vector<Piece> Walk(DashWalker& w, std::vector<std::vector<double>> segs) {
    std::vector<Piece> out;
    for (const auto& s : segs) {
        w.walk(s[0], s[1], s[2], s[3], [&](double a, double b, double c, double d) {
            out.push_back({a, b, c, d});
        });
    }
    return out;
}

TEST(DashWalker, PatternRunsOnAcrossSegmentsWithDots) {
    DashWalker w({2, -1, 0, -1}, 1000);
    ASSERT_TRUE(w.dashed());
    // 0-2 dash, 3 dot, 4-6 dash, 7 dot, 8-10 dash; the second segment carries on.
    const auto p = Walk(w, {{0, 0, 5, 0}, {5, 0, 5, 5}});
    ASSERT_EQ(p.size(), 6u);
    EXPECT_DOUBLE_EQ(p[0].x1, 2);
    EXPECT_DOUBLE_EQ(p[1].x0, 3);  // the dot
    EXPECT_DOUBLE_EQ(p[1].x1, 3);
    EXPECT_DOUBLE_EQ(p[2].x0, 4);
    EXPECT_DOUBLE_EQ(p[2].x1, 5);  // dash split at the vertex
    EXPECT_DOUBLE_EQ(p[3].y0, 0);
    EXPECT_DOUBLE_EQ(p[3].y1, 1);
    EXPECT_DOUBLE_EQ(p[4].y0, 2);  // dot at 7
    EXPECT_DOUBLE_EQ(p[5].y0, 3);
    EXPECT_DOUBLE_EQ(p[5].y1, 5);

    w.restart();
    const auto q = Walk(w, {{0, 0, 1, 0}});
    ASSERT_EQ(q.size(), 1u);
    EXPECT_DOUBLE_EQ(q[0].x1, 1);
}

TEST(DashWalker, BoundedAndDegeneratePatterns) {
    // Past the budget the rest is drawn solid, in one piece.
    DashWalker w({1, -1}, 3);
    const auto p = Walk(w, {{0, 0, 100, 0}});
    ASSERT_EQ(p.size(), 4u);
    EXPECT_DOUBLE_EQ(p[3].x0, 5);
    EXPECT_DOUBLE_EQ(p[3].x1, 100);

    // Solid, all-zero, non-finite and too fine patterns give no dashes.
    EXPECT_TRUE(ScaledDashes({1, 2}, 1, 0).empty());
    EXPECT_TRUE(ScaledDashes({0, 0}, 1, 0).empty());
    EXPECT_TRUE(ScaledDashes({1, -NAN}, 1, 0).empty());
    EXPECT_TRUE(ScaledDashes({1, -1}, 0.01, 0.1).empty());
    EXPECT_TRUE(ScaledDashes({1, -1}, -1, 0).empty());
    EXPECT_EQ(ScaledDashes({0.5, -0.25}, 2, 0.1), (std::vector<double>{1, -0.5}));
}

struct LtFixture {
    std::unique_ptr<Drawing> d = Drawing::CreateDefault(6);
    Handle dashed = AddLinetype(*d, "DASHED", {0.5, -0.25});
    Entity& line(double y, Handle lt = 0, double scale = 1) {
        Entity& e = AddEntity(*d, kEntLine);
        e.linetype = lt;
        e.linetypeScale = scale;
        e.as<LineGeom>().start = {0, y, 0};
        e.as<LineGeom>().end = {100, y, 0};
        return e;
    }
    // 10 device units per drawing unit.
    Recorded record() { return Record(*d, 50, 50, 100, 100, 1000); }
};

void ExpectDashes(const std::vector<double>& runs, std::size_t count, double full) {
    ASSERT_EQ(runs.size(), count);
    for (std::size_t i = 0; i + 1 < runs.size(); ++i)
        EXPECT_NEAR(runs[i], full, 1.01) << i;
}

TEST(Linetype, DashesScaledByLtscaleAndEntityScale) {
    struct Case {
        double ltscale, entityScale;
        std::size_t dashes;
        double dashLength;  // device units
        double lastLength;
    } cases[] = {
        {1, 1, 134, 5, 2.5},  // 0.75 per pattern: 133 patterns, a quarter dash left
        {2, 1, 67, 10, 10},   // 1.5 per pattern
        {2, 2, 34, 20, 10},   // 3 per pattern: 33 patterns, a half dash left
        {1, 4, 34, 20, 10},
    };
    for (const auto& c : cases) {
        LtFixture f;
        f.d->header.ltscale = c.ltscale;
        f.line(50, f.dashed, c.entityScale);
        const auto runs = f.record().runLengths();
        SCOPED_TRACE(c.ltscale * c.entityScale);
        ExpectDashes(runs, c.dashes, c.dashLength);
        EXPECT_NEAR(runs.back(), c.lastLength, 1.01);
    }
}

TEST(Linetype, ByLayerByBlockAndContinuous) {
    LtFixture f;
    f.d->header.ltscale = 2;
    Layer lay;
    lay.name = "HIDDEN";
    lay.handle = f.d->allocHandle();
    lay.linetype = f.dashed;
    f.d->layers.add(lay);
    const Handle byLayer = f.d->linetypeHandle("BYLAYER");
    const Handle byBlock = f.d->linetypeHandle("BYBLOCK");
    const Handle continuous = f.d->linetypeHandle("CONTINUOUS");
    ASSERT_NE(byLayer, 0u);
    ASSERT_NE(byBlock, 0u);

    struct Case {
        const char* what;
        Handle entityLt;
        bool onDashedLayer;
        std::size_t runs;
    } cases[] = {
        {"explicit", f.dashed, false, 67},
        {"bylayer", byLayer, true, 67},
        {"none", 0, true, 67},
        {"continuous on dashed layer", continuous, true, 1},
        {"bylayer on continuous layer", byLayer, false, 1},
        {"byblock outside a block", byBlock, false, 1},
    };
    for (const auto& c : cases) {
        LtFixture g;
        g.d->header.ltscale = 2;
        g.d->layers.add(lay);
        g.d->linetypes.items().back().handle = f.dashed;  // same handles as above
        Entity& e = g.line(50, c.entityLt);
        if (c.onDashedLayer)
            e.layer = lay.handle;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(g.record().runLengths().size(), c.runs);
    }

    // BYBLOCK inside a block takes the insert's linetype; the block's own lines keep theirs.
    Block* b = f.d->addBlock("B");
    ASSERT_NE(b, nullptr);
    Entity& inner = AddEntity(*f.d, kEntLine, "B");
    inner.linetype = byBlock;
    inner.as<LineGeom>().end = {100, 0, 0};
    Entity& solid = AddEntity(*f.d, kEntLine, "B");
    solid.linetype = continuous;
    solid.as<LineGeom>().start = {0, 20, 0};
    solid.as<LineGeom>().end = {100, 20, 0};
    Entity& ins = AddEntity(*f.d, kEntInsert);
    ins.linetype = f.dashed;
    ins.as<InsertGeom>().block = "B";
    ins.as<InsertGeom>().insert = {0, 50, 0};
    const auto runs = f.record().runLengths();
    EXPECT_EQ(runs.size(), 67u + 1u);
    EXPECT_NEAR(runs.back(), 1000, 1.01);

    // A block scaled by 2 scales its pattern too.
    ins.as<InsertGeom>().scale = {0.5, 0.5, 1};
    EXPECT_EQ(f.record().runLengths().size(), 67u + 1u);
}

TEST(Linetype, PolylinePatternRestartsAtVerticesUnlessPlinegen) {
    // A square of side 1.5 with a 1-on 1-off pattern: each side starts with a full dash of
    // its own; with PLINEGEN the pattern runs round the corners.
    for (bool plinegen : {false, true}) {
        LtFixture f;
        const Handle lt = AddLinetype(*f.d, "DASH1", {1, -1});
        Entity& e = AddEntity(*f.d, kEntLwPolyline);
        e.linetype = lt;
        auto& g = e.as<LwPolylineGeom>();
        g.flags = static_cast<std::int16_t>(1 | (plinegen ? 128 : 0));
        for (auto [x, y] : {std::pair{10.0, 10.0}, {11.5, 10.0}, {11.5, 11.5}, {10.0, 11.5}})
            g.vertices.push_back({x, y, 0, 0, 0});
        const auto runs = f.record().runLengths();
        SCOPED_TRACE(plinegen);
        if (!plinegen) {
            ASSERT_EQ(runs.size(), 4u);
            for (double r : runs)
                EXPECT_NEAR(r, 10, 1.01);
        } else {
            // 6 units round: dashes at 0-1, 2-3 (round the corner), 4-5.
            ASSERT_EQ(runs.size(), 3u);
            for (double r : runs)
                EXPECT_NEAR(r, 10, 1.5);
        }
    }
}

TEST(Linetype, ArcsCirclesAndDots) {
    LtFixture f;
    const Handle lt = AddLinetype(*f.d, "DASH1", {1, -1});
    Entity& c = AddEntity(*f.d, kEntCircle);
    c.linetype = lt;
    c.as<CircleGeom>().center = {50, 50, 0};
    c.as<CircleGeom>().radius = 20;
    const auto runs = f.record().runLengths();
    // 125.66 round: 63 dashes (the last a little short), half of the length drawn.
    EXPECT_EQ(runs.size(), 63u);
    double total = 0;
    for (double r : runs)
        total += r;
    EXPECT_NEAR(total, 628.3, 8);

    // Dots are drawn as point-sized segments.
    LtFixture g;
    const Handle dots = AddLinetype(*g.d, "DOT", {0, -1});
    g.line(50, dots);
    const Recorded r = g.record();
    ASSERT_EQ(r.segs.size(), 100u);  // 0 to 99: the pattern ends in a gap at 100
    for (const auto& s : r.segs) {
        EXPECT_EQ(s.x0, s.x1);
        EXPECT_EQ(s.y0, s.y1);
        EXPECT_EQ(s.y0, 500);
    }
    EXPECT_EQ(r.segs[1].x0, 10);

    // A pattern finer than a device unit is drawn as a solid line.
    LtFixture h;
    h.d->header.ltscale = 0.01;
    h.line(50, h.dashed);
    EXPECT_EQ(h.record().runLengths().size(), 1u);
}

TEST(Linetype, WidePolylinesStayFilled) {
    LtFixture f;
    Entity& e = AddEntity(*f.d, kEntLwPolyline);
    e.linetype = f.dashed;
    auto& g = e.as<LwPolylineGeom>();
    g.constantWidth = 2;
    g.vertices.push_back({10, 10, 0, 0, 0});
    g.vertices.push_back({90, 10, 0, 0, 0});
    const Recorded r = f.record();
    EXPECT_EQ(r.polygons.size(), 1u);
    EXPECT_TRUE(r.segs.empty());
}

}  // namespace
