// Hatch patterns: families of dashed lines cut to the boundary paths (even-odd), and
// pattern hatches written by an independent program drawn through the callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "EzdxfDrawing.h"
#include "RegenRecorder.h"
#include "dwgkit/DxfReader.h"
#include "dwgkit/HatchPattern.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

using Piece = std::pair<HatchPoint, HatchPoint>;

std::vector<Piece> Pieces(const std::vector<std::vector<HatchPoint>>& rings, const PatternFamily& f,
                          bool* ok = nullptr, std::size_t budget = 100000) {
    std::vector<Piece> out;
    const bool r = PatternSegments(rings, f, budget, [&](HatchPoint a, HatchPoint b) {
        out.push_back({a, b});
    });
    if (ok)
        *ok = r;
    return out;
}

std::vector<HatchPoint> Square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(HatchPattern, LinesCutEvenOddByTheRings) {
    PatternFamily f;  // horizontal lines y = k
    const auto p = Pieces({Square(0, 0, 10, 10), Square(3, 2.5, 7, 6.5)}, f);
    // y = 0 .. 9 (the top edge is not crossed); y = 3 .. 6 split round the hole.
    ASSERT_EQ(p.size(), 14u);
    for (const auto& [a, b] : p) {
        EXPECT_DOUBLE_EQ(a.y, b.y);
        const bool split = a.y >= 3 && a.y <= 6;
        EXPECT_DOUBLE_EQ(b.x - a.x, split ? 3 : 10) << a.y;
    }

    // Rotated family: lines at 90 degrees through x = 0.5 + 2k.
    PatternFamily v;
    v.baseX = 0.5, v.dirX = 0, v.dirY = 1, v.offX = 2, v.offY = 0;
    const auto q = Pieces({Square(0, 0, 10, 10)}, v);
    ASSERT_EQ(q.size(), 5u);
    EXPECT_DOUBLE_EQ(q[0].first.x, 0.5);
    EXPECT_DOUBLE_EQ(q[4].first.x, 8.5);
}

TEST(HatchPattern, DashesStartAtTheLineOrigin) {
    struct Case {
        double baseX;
        std::vector<double> starts, ends;
    } cases[] = {
        {0, {0, 3, 6, 9}, {2, 5, 8, 10}},
        {0.5, {0.5, 3.5, 6.5, 9.5}, {2.5, 5.5, 8.5, 10}},
        {-1, {0, 2, 5, 8}, {1, 4, 7, 10}},  // the boundary cuts the first dash
    };
    for (const auto& c : cases) {
        PatternFamily f;
        f.baseX = c.baseX, f.baseY = 5, f.offY = 100;  // one line, y = 5
        f.dashes = {2, -1};
        const auto p = Pieces({Square(0, 0, 10, 10)}, f);
        SCOPED_TRACE(c.baseX);
        ASSERT_EQ(p.size(), c.starts.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(p[i].first.x, c.starts[i], 1e-9);
            EXPECT_NEAR(p[i].second.x, c.ends[i], 1e-9);
        }
    }
    // Dots are point-sized pieces.
    PatternFamily d;
    d.baseY = 5, d.offY = 100, d.dashes = {0, -2.5};
    const auto p = Pieces({Square(0, 0, 10, 10)}, d);
    ASSERT_EQ(p.size(), 4u);  // 0, 2.5, 5, 7.5
    EXPECT_DOUBLE_EQ(p[1].first.x, 2.5);
    EXPECT_DOUBLE_EQ(p[1].second.x, 2.5);
}

TEST(HatchPattern, DenseOrDegenerateFamilies) {
    bool ok = true;
    PatternFamily dense;
    dense.offY = 1e-3;
    EXPECT_TRUE(Pieces({Square(0, 0, 10, 10)}, dense, &ok, 1000).empty());
    EXPECT_FALSE(ok);

    // Offset along the lines: no family, nothing drawn, no error.
    PatternFamily flat;
    flat.offX = 1, flat.offY = 0;
    EXPECT_TRUE(Pieces({Square(0, 0, 10, 10)}, flat, &ok).empty());
    EXPECT_TRUE(ok);

    // Far from the origin, tiny dashes are bounded by the budget.
    PatternFamily far;
    far.baseX = -1e15, far.baseY = 5, far.offY = 100, far.dashes = {1e-9, -1e-9};
    Pieces({Square(0, 0, 10, 10)}, far, &ok, 5000);
    EXPECT_FALSE(ok);

    PatternFamily nan;
    nan.baseX = NAN;
    EXPECT_TRUE(Pieces({Square(0, 0, 10, 10)}, nan, &ok).empty());
    EXPECT_TRUE(Pieces({}, PatternFamily{}, &ok).empty());
}

TEST(HatchPattern, RegeneratedPatternHatchStaysInsideItsBoundary) {
    auto d = Drawing::CreateDefault(6);
    Entity& e = AddEntity(*d, kEntHatch);
    e.color = 1;
    auto& h = e.as<HatchGeom>();
    h.solid = 0;
    h.pattern = "ANSI31";
    h.patternLines.push_back({45 * M_PI / 180, 0, 0, -2.245, 2.245, {}});
    HatchPath outer, hole;
    outer.flags = 2 | 1, hole.flags = 2;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}})
        outer.polyline.push_back({x, y, 0, 0, 0});
    for (auto [x, y] : {std::pair{30.0, 30.0}, {70.0, 30.0}, {70.0, 70.0}, {30.0, 70.0}})
        hole.polyline.push_back({x, y, 0, 0, 0});
    h.paths = {outer, hole};
    const Recorded r = Record(*d, 50, 50, 100, 100, 1000);
    EXPECT_TRUE(r.polygons.empty());
    // Lines 3.175 apart across a 141-unit diagonal, some cut in two by the hole.
    EXPECT_GT(r.segs.size(), 44u);
    EXPECT_LT(r.segs.size(), 70u);
    for (const auto& s : r.segs) {
        EXPECT_NEAR(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0), 1.5);
        const double mx = (s.x0 + s.x1) / 2.0, my = (s.y0 + s.y1) / 2.0;
        EXPECT_FALSE(mx > 302 && mx < 698 && my > 302 && my < 698) << mx << "," << my;
    }

    // Drawn at a size where the lines would run together, the pattern becomes a fill.
    const Recorded small = Record(*d, 50, 50, 100, 100, 20);
    EXPECT_EQ(small.polygons.size(), 1u);
    EXPECT_TRUE(small.segs.empty());
}

TEST(HatchPattern, EzdxfPatternHatchAndLinetypes) {
    if (!EzdxfAvailable())
        GTEST_SKIP() << "python3-ezdxf not available";
    const std::string script =
        "import sys, ezdxf\n"
        "doc = ezdxf.new('R2010', setup=True)\n"
        "doc.header['$LTSCALE'] = 2\n"
        "msp = doc.modelspace()\n"
        "h = msp.add_hatch(color=1)\n"
        "h.set_pattern_fill('ANSI37', scale=2)\n"
        "h.paths.add_polyline_path([(0,0),(100,0),(100,100),(0,100)], is_closed=True, flags=1)\n"
        "h.paths.add_polyline_path([(30,30),(70,30),(70,70),(30,70)], is_closed=True)\n"
        "msp.add_line((0,-10),(100,-10), dxfattribs={'linetype':'DASHED'})\n"
        "doc.saveas(sys.argv[1])\n";
    DxfReadResult res;
    ASSERT_EQ(ReadEzdxfDrawing(script, "", res), 0);
    ASSERT_TRUE(res.drawing);
    Drawing& d = *res.drawing;
    const Recorded r = Record(d, 50, 45, 110, 110, 1100);
    // ANSI37 crosses lines at 45 and 135 degrees; the line below is dashed.
    int diag = 0, along = 0;
    for (const auto& s : r.segs) {
        const double mx = (s.x0 + s.x1) / 2.0, my = (s.y0 + s.y1) / 2.0;
        if (std::abs(s.y0 - s.y1) <= 1 && s.y0 < 80) {
            ++along;
            continue;
        }
        ++diag;
        EXPECT_NEAR(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0), 1.5);
        EXPECT_FALSE(mx > 352 && mx < 748 && my > 402 && my < 798) << mx << "," << my;
    }
    EXPECT_GT(diag, 2 * 25);
    const Linetype* lt = d.linetypes.find("DASHED");
    ASSERT_NE(lt, nullptr);
    ASSERT_GE(lt->dashes.size(), 2u);
    // 10 device units per drawing unit, LTSCALE 2.
    const double pattern = (std::fabs(lt->dashes[0]) + std::fabs(lt->dashes[1])) * 2;
    EXPECT_NEAR(along, std::ceil(100 / pattern), 1);
}

}  // namespace
