// Wide pens: round caps and round joins; a pixel is black when its centre lies within half the
// pen width of the path through the end points' pixel centres. The expected pictures were
// worked out by exact distances.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// Signed distance of the pixel centre (px, py) outside the pen's edge (negative inside), for a
// segment through the end points' pixel centres.
long double OutsideBy(int64_t px, int64_t py, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                      int32_t width) {
    const long double cx = px + 0.5L, cy = py + 0.5L;
    const long double ax = x0 + 0.5L, ay = y0 + 0.5L, bx = x1 + 0.5L, by = y1 + 0.5L;
    const long double dx = bx - ax, dy = by - ay;
    const long double len2 = dx * dx + dy * dy;
    long double t = len2 > 0 ? ((cx - ax) * dx + (cy - ay) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const long double ex = cx - (ax + t * dx), ey = cy - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey) - width / 2.0L;
}

// Whether the point (qx, qy) / scale (pixel units) lies within width / 2 of the segment through
// the pixel centres of (x0, y0) and (x1, y1), decided in exact integer arithmetic.
bool InPen(int64_t qx, int64_t qy, int64_t scale, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
           int32_t width) {
    using i128 = __int128;
    // Everything times 2 * scale, so that pixel centres are whole numbers.
    const i128 px = 2 * i128{qx}, py = 2 * i128{qy};
    const i128 ax = i128{scale} * (2 * x0 + 1), ay = i128{scale} * (2 * y0 + 1);
    const i128 bx = i128{scale} * (2 * x1 + 1), by = i128{scale} * (2 * y1 + 1);
    const i128 r2 = i128{width} * width * scale * scale;
    const i128 dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const i128 dot = (px - ax) * dx + (py - ay) * dy;
    if (len2 == 0 || dot <= 0) {
        return (px - ax) * (px - ax) + (py - ay) * (py - ay) <= r2;
    }
    if (dot >= len2) {
        return (px - bx) * (px - bx) + (py - by) * (py - by) <= r2;
    }
    const i128 cross = (px - ax) * dy - (py - ay) * dx;
    return cross * cross <= r2 * len2;
}

// The stroke by its definition: a pixel is black when its centre is within the pen, unless it
// is the right end of its row's part of the pen or lies on the pen's bottom edge.
bool ExactlyBlack(int64_t x, int64_t y, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                  int32_t width) {
    constexpr int64_t kScale = int64_t{1} << 20;  // far below any gap between edge and centre
    if (2 * y >= 2 * std::max(y0, y1) + width) {
        return false;
    }
    return InPen(2 * x + 1, 2 * y + 1, 2, x0, y0, x1, y1, width) &&
           InPen((2 * x + 1) * kScale + 2, (2 * y + 1) * kScale, 2 * kScale, x0, y0, x1, y1, width);
}

TEST(GdiWideStroke, EveryPixelFollowsTheExactRuleTiesIncluded) {
    struct Case {
        Point a, b;
        int32_t width;
    };
    // Ties: level, upright and 45 degree segments, even widths, and slopes whose lengths are
    // whole numbers (3-4-5, 5-12-13), where edges pass exactly through pixel centres.
    std::vector<Case> cases = {
        {{4, 10}, {30, 10}, 2},  {{10, 4}, {10, 30}, 4}, {{5, 5}, {25, 25}, 2},
        {{5, 5}, {20, 25}, 2},   {{5, 5}, {21, 17}, 4},  {{5, 25}, {17, 20}, 2},
        {{8, 30}, {20, 14}, 10}, {{30, 6}, {5, 16}, 6},  {{12, 12}, {12, 12}, 6},
        {{3, 7}, {33, 23}, 3},   {{2, 40}, {40, 2}, 12}, {{20, 20}, {24, 23}, 5},
    };
    std::mt19937 rng(77);
    for (int i = 0; i < 400; ++i) {
        auto c = [&] { return static_cast<int32_t>(rng() % 56) - 4; };
        cases.push_back({{c(), c()}, {c(), c()}, 2 + static_cast<int32_t>(rng() % 11)});
    }
    const int32_t size = 48;
    for (const Case& c : cases) {
        Bitmap bitmap(size, size);
        DeviceContext dc(&bitmap);
        dc.SelectPen(Pen{PenStyle::Solid, c.width, Color::Black});
        dc.MoveTo(c.a.x, c.a.y);
        dc.LineTo(c.b.x, c.b.y);
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                ASSERT_EQ(bitmap.Pixel(x, y) == Color::Black,
                          ExactlyBlack(x, y, c.a.x, c.a.y, c.b.x, c.b.y, c.width))
                    << "segment " << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y
                    << " width " << c.width << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(GdiWideStroke, FarEndPointsCoverThePixelsWithinHalfThePenWidth) {
    std::mt19937_64 rng(9);
    const int64_t far = int64_t{1} << 30;
    std::uniform_int_distribution<int64_t> farCoord(-far, far);
    std::uniform_int_distribution<int64_t> nearCoord(-2000, 2000);
    const int32_t size = 48;
    int checked = 0;
    for (int i = 0; i < 300; ++i) {
        // A line through a window near the origin, its ends far out (sometimes one end near).
        const int64_t cx = nearCoord(rng), cy = nearCoord(rng);
        const int64_t x0 = farCoord(rng), y0 = farCoord(rng);
        const bool shortOne = i % 5 == 0;
        const int64_t x1 = shortOne ? cx : 2 * cx - x0, y1 = shortOne ? cy : 2 * cy - y0;
        const int32_t width = 2 + static_cast<int32_t>(rng() % 9);
        const int64_t wx = cx - size / 2, wy = cy - size / 2;
        Bitmap bitmap(size, size, static_cast<int32_t>(wy));
        DeviceContext dc(&bitmap);
        dc.SelectPen(Pen{PenStyle::Solid, width, Color::Black});
        dc.MoveTo(static_cast<int32_t>(x0 - wx), static_cast<int32_t>(y0));
        dc.LineTo(static_cast<int32_t>(x1 - wx), static_cast<int32_t>(y1));
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                const long double out = OutsideBy(x + wx, y + wy, x0, y0, x1, y1, width);
                if (std::fabs(out) < 1e-3L) {
                    continue;  // on the edge: either answer will do
                }
                ++checked;
                ASSERT_EQ(bitmap.Pixel(x, y) == Color::Black, out < 0)
                    << "segment " << x0 << "," << y0 << " " << x1 << "," << y1 << " width " << width
                    << " pixel " << x + wx << "," << y + wy;
            }
        }
    }
    EXPECT_GT(checked, 300 * size * size * 9 / 10);
}

}  // namespace
}  // namespace platform::gdi
