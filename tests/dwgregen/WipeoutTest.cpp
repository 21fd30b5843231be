// Wipeouts: white filled polygons over what was drawn before, fill mode or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EzdxfDrawing.h"
#include "RegenRecorder.h"
#include "dwgkit/DxfReader.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

int g_color = -1;
std::vector<int> g_polygonColors;

// Bounding box of a recorded polygon: x0, y0, x1, y1.
std::vector<int> Box(const std::vector<int>& p) {
    std::vector<int> b{p[0], p[1], p[0], p[1]};
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
        b[0] = std::min(b[0], p[i]), b[1] = std::min(b[1], p[i + 1]);
        b[2] = std::max(b[2], p[i]), b[3] = std::max(b[3], p[i + 1]);
    }
    return b;
}

TEST(Wipeout, WhitePolygonFromItsBoundary) {
    for (bool fillmode : {true, false}) {
        auto d = Drawing::CreateDefault(6);
        Entity& e = AddEntity(*d, kEntWipeout);
        auto& g = e.as<ImageGeom>();
        g.insert = {10, 20, 0};
        g.u = {40, 0, 0};  // one "pixel" covering 40 x 30 units
        g.v = {0, 30, 0};
        g.width = g.height = 1;
        g.clipping = 1;
        struct Case {
            std::vector<Vec3> clip;
            std::vector<int> box;
            std::size_t points;
        } cases[] = {
            {{}, {100, 200, 500, 500}, 4},
            {{{-0.5, -0.5, 0}, {0.5, 0.5, 0}}, {100, 200, 500, 500}, 4},
            // Top half as a triangle: y grows downwards in pixel coordinates.
            {{{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0, 0}}, {100, 350, 500, 500}, 3},
        };
        for (const auto& c : cases) {
            g.clip = c.clip;
            RegenOptions opt;
            opt.fill = fillmode;
            RegenCallbacks cb;
            g_color = -1;
            g_polygonColors.clear();
            cb.selectColor = [](int c) { g_color = c; };
            cb.polygon = [](int, int, const int*) { g_polygonColors.push_back(g_color); };
            RegenView v;
            v.centerX = 50, v.centerY = 50, v.width = 100, v.height = 100;
            v.window[2] = v.window[3] = 1000;
            Regenerate(*d, v, cb, opt);
            ASSERT_EQ(g_polygonColors.size(), 1u);
            EXPECT_EQ(g_polygonColors[0], 255);
            const Recorded r = Record(*d, 50, 50, 100, 100, 1000, opt);
            ASSERT_EQ(r.polygons.size(), 1u);
            EXPECT_EQ(r.polygons[0].size(), 2 * c.points);
            EXPECT_EQ(Box(r.polygons[0]), c.box);
        }
    }
}

TEST(Wipeout, EzdxfWipeout) {
    if (!EzdxfAvailable())
        GTEST_SKIP() << "python3-ezdxf not available";
    const std::string script =
        "import sys, ezdxf\n"
        "doc = ezdxf.new('R2010')\n"
        "msp = doc.modelspace()\n"
        "msp.add_line((0,0),(100,100))\n"
        "msp.add_wipeout([(10,20),(50,20),(50,60),(10,60)])\n"
        "doc.saveas(sys.argv[1])\n";
    DxfReadResult res;
    ASSERT_EQ(ReadEzdxfDrawing(script, "wo_", res), 0);
    ASSERT_TRUE(res.drawing);
    const Recorded r = Record(*res.drawing, 50, 50, 100, 100, 1000);
    ASSERT_EQ(r.polygons.size(), 1u);
    const auto b = Box(r.polygons[0]);
    EXPECT_NEAR(b[0], 100, 1);
    EXPECT_NEAR(b[1], 200, 1);
    EXPECT_NEAR(b[2], 500, 1);
    EXPECT_NEAR(b[3], 600, 1);
}

}  // namespace
