// Wide pens: round caps and round joins; a pixel is black when its centre lies within half the
// pen width of the path through the end points' pixel centres. The expected pictures were
// worked out by exact distances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "tests/gdi/CanvasTestUtil.h"

namespace platform::gdi {
namespace {

using test::Art;
using test::Joined;

struct StrokeCase {
    const char* name;
    int32_t width;
    std::vector<Point> path;
    std::vector<std::string> expected;
};

TEST(GdiWideStroke, CapsAndJoinsGiveExactPixels) {
    const std::vector<StrokeCase> cases = {
        {"round dot",
         5,
         {{4, 4}, {4, 4}},
         {".........", ".........", "...###...", "..#####..", "..#####..", "..#####..", "...###...",
          ".........", "........."}},
        {"horizontal, round caps",
         3,
         {{2, 2}, {6, 2}},
         {"..........", ".#######..", ".#######..", ".#######..", ".........."}},
        // Pixel centres exactly on the pen's edge count on the left and top edges only.
        {"even width, boundary ties",
         2,
         {{2, 2}, {5, 2}},
         {"........", "..###...", ".#####..", "........"}},
        {"square corner, round join",
         3,
         {{2, 2}, {8, 2}, {8, 8}},
         {"............", ".#########..", ".#########..", ".#########..", ".......###..",
          ".......###..", ".......###..", ".......###..", ".......###..", ".......###..",
          "............", "............"}},
        {"diagonal",
         5,
         {{2, 2}, {10, 6}},
         {".###..........", "######........", "########......", "##########....", ".###########..",
          "...##########.", ".....########.", ".......######.", ".........###..",
          ".............."}},
        {"sharp V join",
         5,
         {{1, 2}, {7, 8}, {13, 2}},
         {"###.........###.", "####.......#####", "#####.....######", "######...#######",
          "#######.#######.", ".#############..", "..###########...", "...#########....",
          "....#######.....", ".....#####......", "......###.......", "................"}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(static_cast<int32_t>(c.expected[0].size()),
                      static_cast<int32_t>(c.expected.size()));
        DeviceContext dc(&bitmap);
        dc.SelectPen(Pen{PenStyle::Solid, c.width, Color::Black});
        dc.MoveTo(c.path[0].x, c.path[0].y);
        for (size_t i = 1; i < c.path.size(); ++i) {
            dc.LineTo(c.path[i].x, c.path[i].y);
        }
        EXPECT_EQ(Joined(Art(bitmap)), Joined(c.expected));
        // Polyline draws the same stroke.
        Bitmap again(bitmap.Width(), bitmap.Height());
        DeviceContext dc2(&again);
        dc2.SelectPen(Pen{PenStyle::Solid, c.width, Color::Black});
        dc2.Polyline(c.path.data(), c.path.size());
        EXPECT_EQ(Joined(Art(again)), Joined(c.expected));
    }
}

TEST(GdiWideStroke, WhitePenAndFarCoordinates) {
    const int32_t far = 1 << 30;
    Bitmap bitmap(12, 8);
    bitmap.Fill(Color::Black);
    DeviceContext dc(&bitmap);
    dc.SelectPen(Pen{PenStyle::Solid, 3, Color::White});
    dc.MoveTo(-far, 3);
    dc.LineTo(far, 3);  // rows 2..4
    dc.MoveTo(9, far);
    dc.LineTo(9, -far);  // columns 8..10
    EXPECT_EQ(Joined(Art(bitmap)),
              Joined({"########...#", "########...#", "............", "............",
                      "............", "########...#", "########...#", "########...#"}));
    // A stroke far away, its pen reaching nowhere near the bitmap, draws nothing.
    Bitmap empty(12, 8);
    DeviceContext dc2(&empty);
    dc2.SelectPen(Pen{PenStyle::Solid, 8, Color::Black});
    dc2.MoveTo(-far, -far);
    dc2.LineTo(far, -far + 100);
    dc2.MoveTo(far, far);
    dc2.LineTo(far, far);
    EXPECT_EQ(empty.CountBlack(), 0u);
}

}  // namespace
}  // namespace platform::gdi
