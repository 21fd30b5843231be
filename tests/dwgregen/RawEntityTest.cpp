// Kinds the database keeps as their groups, written by an independent program and drawn:
// construction lines and rays cut to the window and left out of the extents, a mesh's
// faces, a multiline's elements, a multileader's lines, arrowheads and landing, and the
// blocks of an arc dimension and of a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EzdxfDrawing.h"
#include "RegenRecorder.h"
#include "dwgkit/DxfReader.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

// Segments inside the box (device units), either way round.
int SegmentsIn(const Recorded& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (const Seg& s : r.segs) {
        n += std::min(s.x0, s.x1) >= x0 && std::max(s.x0, s.x1) <= x1 &&
             std::min(s.y0, s.y1) >= y0 && std::max(s.y0, s.y1) <= y1;
    }
    return n;
}

bool HasSegment(const Recorded& r, Seg want) {
    for (const Seg& s : r.segs) {
        if ((s.x0 == want.x0 && s.y0 == want.y0 && s.x1 == want.x1 && s.y1 == want.y1) ||
            (s.x0 == want.x1 && s.y0 == want.y1 && s.x1 == want.x0 && s.y1 == want.y0))
            return true;
    }
    return false;
}

TEST(RawEntities, ConstructionLinesAndRaysAreCutToTheWindowNotMeasured) {
    if (!EzdxfAvailable())
        GTEST_SKIP() << "python3-ezdxf not available";
    DxfReadResult res;
    ASSERT_EQ(ReadEzdxfDrawing("import sys, ezdxf\n"
                               "doc = ezdxf.new('R2010')\n"
                               "msp = doc.modelspace()\n"
                               "msp.add_line((40, 40), (60, 60))\n"
                               "msp.add_xline((50, 50), (1, 0))\n"
                               "msp.add_ray((50, 50), (0, 1))\n"
                               "msp.add_ray((50, 50), (-1, -1))\n"
                               "doc.saveas(sys.argv[1])\n",
                               "xl_", res),
              0);
    ASSERT_TRUE(res.drawing);
    // Ten pixels a unit; the window is 1000 pixels square.
    const Recorded r = Record(*res.drawing, 50, 50, 100, 100, 1000);
    EXPECT_TRUE(HasSegment(r, {0, 500, 1000, 500}));
    EXPECT_TRUE(HasSegment(r, {500, 500, 500, 1000}));
    EXPECT_TRUE(HasSegment(r, {500, 500, 0, 0}));
    EXPECT_EQ(r.segs.size(), 4u);
    ASSERT_TRUE(res.drawing->regen.measured);
    EXPECT_EQ(res.drawing->regen.minX, 40);
    EXPECT_EQ(res.drawing->regen.maxX, 60);
    EXPECT_EQ(res.drawing->regen.minY, 40);
    EXPECT_EQ(res.drawing->regen.maxY, 60);
}

TEST(RawEntities, MeshMultilineMultileaderArcDimensionAndTableAreDrawn) {
    if (!EzdxfAvailable())
        GTEST_SKIP() << "python3-ezdxf not available";
    // One kind a hundred units from the next along x, each within 0..100 x 0..100 of its
    // own square. The table is written as a block reference and renamed once saved.
    DxfReadResult res;
    ASSERT_EQ(ReadEzdxfDrawing(
                  "import sys, ezdxf\n"
                  "from ezdxf.math import Vec2\n"
                  "from ezdxf.render.mleader import ConnectionSide\n"
                  "doc = ezdxf.new('R2010', setup=True)\n"
                  "msp = doc.modelspace()\n"
                  "m = msp.add_mesh()\n"
                  "with m.edit_data() as d:\n"
                  "    d.vertices = [(10,10,0),(50,10,0),(90,10,5),(10,50,0),(50,50,8),(90,50,0)]\n"
                  "    d.faces = [(0,1,4,3),(1,2,5),(1,5,4)]\n"
                  "msp.add_mline([(110,20),(150,20),(150,60)], dxfattribs={'scale_factor': 4})\n"
                  "ml = msp.add_multileader_mtext('Standard')\n"
                  "ml.set_content('Note', char_height=4)\n"
                  "ml.add_leader_line(ConnectionSide.left, [Vec2(215, 20)])\n"
                  "ml.add_leader_line(ConnectionSide.left, [Vec2(215, 80)])\n"
                  "ml.build(insert=Vec2(250, 50))\n"
                  "msp.add_arc_dim_3p(base=(350,70), center=(350,20), p1=(380,20),"
                  " p2=(320,20)).render()\n"
                  "b = doc.blocks.new_anonymous_block('T')\n"
                  "for i in range(4): b.add_line((0, -10 * i), (60, -10 * i))\n"
                  "for x in (0, 30, 60): b.add_line((x, 0), (x, -30))\n"
                  "msp.add_blockref(b.name, (410, 80))\n"
                  "doc.saveas(sys.argv[1])\n"
                  "text = open(sys.argv[1]).read().replace('\\n  0\\nINSERT\\n', '\\n  "
                  "0\\nACAD_TABLE\\n')\n"
                  "open(sys.argv[1], 'w').write(text)\n",
                  "raw_", res),
              0);
    ASSERT_TRUE(res.drawing);
    // The whole row at two pixels a unit: 1000 x 1000 pixels over 500 x 500 units.
    const Recorded r = Record(*res.drawing, 250, 50, 500, 500, 1000);
    auto square = [&](int k) { return SegmentsIn(r, 200 * k, 400, 200 * k + 200, 600); };
    // Mesh: the edges of a quadrilateral and two triangles.
    EXPECT_EQ(square(0), 10);
    EXPECT_TRUE(HasSegment(r, {20 + 0, 420, 100, 420}));
    // Multiline: two elements of two segments, the second 4 units (8 pixels) below.
    EXPECT_EQ(square(1), 4);
    EXPECT_TRUE(HasSegment(r, {220, 440, 300, 440}));
    EXPECT_TRUE(HasSegment(r, {220, 432, 308, 432}));
    // Multileader: two leader lines to the landing, the landing, and an arrowhead at
    // each line's tip.
    EXPECT_GE(square(2), 3);
    int arrows = 0;
    for (const auto& p : r.polygons) {
        bool tip = false;
        for (std::size_t i = 0; i < p.size(); i += 2)
            tip |= p[i] == 430 && (p[i + 1] == 440 || p[i + 1] == 560);
        arrows += tip;
    }
    EXPECT_EQ(arrows, 2);
    // Arc dimension and table: their blocks.
    EXPECT_GT(square(3), 5);
    EXPECT_EQ(square(4), 7);
    EXPECT_TRUE(HasSegment(r, {820, 560, 940, 560}));
}

}  // namespace
