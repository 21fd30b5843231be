// Shapes of several rings handed to the host's ring fill: a hatch's boundary paths by its
// nesting style (even-odd over the paths it keeps), and wipeouts filled in the background
// colour with their frame only where the drawing shows wipeout frames.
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

constexpr int kEvenOdd = kRegenFillEvenOdd, kBackground = kRegenFillBackground;

TEST(RingFill, HatchStyleKeepsTheNestedPathsItFills) {
    struct Case {
        std::int16_t style;
        std::size_t rings;  // of the four nested squares, outermost first
    } cases[] = {{0, 4}, {1, 2}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto d = Drawing::CreateDefault(6);
        auto& h = AddEntity(*d, kEntHatch).as<HatchGeom>();
        h.style = c.style;
        for (int i = 0; i < 4; ++i) {
            HatchPath p;
            p.flags = 2 | (i == 0 ? 1 : 16);
            const double a = 10 * i, b = 80 - 10 * i;
            p.polyline = {{a, a}, {b, a}, {b, b}, {a, b}};
            h.paths.push_back(p);
        }
        const Recorded r = Record(*d, 40, 40, 80, 80, 80, {}, true);
        EXPECT_TRUE(r.polygons.empty());
        ASSERT_EQ(r.fills.size(), 1u);
        EXPECT_EQ(r.fills[0].flags, kEvenOdd);
        ASSERT_EQ(r.fills[0].rings.size(), c.rings);
        for (std::size_t i = 0; i < c.rings; ++i) {
            // The kept squares from the outermost in (one pixel a unit).
            const std::vector<int>& ring = r.fills[0].rings[i];
            ASSERT_GE(ring.size(), 8u);
            int minX = ring[0];
            for (std::size_t k = 0; k < ring.size(); k += 2)
                minX = std::min(minX, ring[k]);
            EXPECT_EQ(minX, 10 * static_cast<int>(i));
        }
        // Without the ring fill the host gets one polygon that joins the rings.
        const Recorded joined = Record(*d, 40, 40, 80, 80, 80);
        ASSERT_EQ(joined.polygons.size(), 1u);
        EXPECT_GE(joined.polygons[0].size(), 8 * c.rings);
    }
}

TEST(RingFill, WipeoutIsBackgroundWithItsFrameOnlyWhereFramesShow) {
    struct Case {
        int frame;
        bool framed;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        auto d = Drawing::CreateDefault(6);
        d->wipeoutFrame = c.frame;
        auto& g = AddEntity(*d, kEntWipeout).as<ImageGeom>();
        g.insert = {10, 20, 0};
        g.u = {40, 0, 0};
        g.v = {0, 30, 0};
        g.width = g.height = 1;
        for (bool fillmode : {true, false}) {
            RegenOptions opt;
            opt.fill = fillmode;
            const Recorded r = Record(*d, 50, 50, 100, 100, 1000, opt, true);
            EXPECT_TRUE(r.polygons.empty());
            ASSERT_EQ(r.fills.size(), 1u);
            EXPECT_EQ(r.fills[0].flags, kBackground);
            ASSERT_EQ(r.fills[0].rings.size(), 1u);
            EXPECT_EQ(r.fills[0].rings[0],
                      (std::vector<int>{100, 500, 500, 500, 500, 200, 100, 200}));
            EXPECT_EQ(r.segs.size(), c.framed ? 4u : 0u);
        }
    }
}

TEST(RingFill, WipeoutFrameSettingReadFromTheDrawing) {
    if (!EzdxfAvailable())
        GTEST_SKIP() << "python3-ezdxf not available";
    for (int frame : {0, 1}) {
        SCOPED_TRACE(frame);
        const std::string script =
            "import sys, ezdxf\n"
            "doc = ezdxf.new('R2010')\n"
            "doc.modelspace().add_wipeout([(10,20),(50,20),(50,60),(10,60)])\n"
            "doc.set_wipeout_variables(frame=" +
            std::to_string(frame) +
            ")\n"
            "doc.saveas(sys.argv[1])\n";
        DxfReadResult res;
        ASSERT_EQ(ReadEzdxfDrawing(script, "wof_", res), 0);
        ASSERT_TRUE(res.drawing);
        EXPECT_EQ(res.drawing->wipeoutFrame, frame);
        const Recorded r = Record(*res.drawing, 50, 50, 100, 100, 1000, {}, true);
        ASSERT_EQ(r.fills.size(), 1u);
        EXPECT_EQ(r.segs.empty(), frame == 0);  // its outline repeats the first corner
    }
}

}  // namespace
