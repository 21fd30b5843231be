// One-pixel lines: exact Bresenham pixels, first pixel in and last pixel out.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "tests/gdi/CanvasTestUtil.h"

namespace platform::gdi {
namespace {

using test::Art;
using test::Joined;

struct LineCase {
    const char* name;
    Point from, to;
    std::vector<std::string> expected;
};

TEST(GdiThinLine, ScenesGiveExactPixels) {
    const std::vector<LineCase> cases = {
        {"horizontal", {1, 1}, {6, 1}, {"........", ".#####..", "........"}},
        {"horizontal reversed", {6, 1}, {1, 1}, {"........", "..#####.", "........"}},
        {"vertical", {2, 0}, {2, 4}, {"..#..", "..#..", "..#..", "..#..", "....."}},
        {"vertical up", {2, 4}, {2, 0}, {".....", "..#..", "..#..", "..#..", "..#.."}},
        {"diagonal", {0, 0}, {5, 5}, {"#.....", ".#....", "..#...", "...#..", "....#.", "......"}},
        {"anti-diagonal",
         {5, 0},
         {0, 5},
         {".....#", "....#.", "...#..", "..#...", ".#....", "......"}},
        {"shallow", {0, 0}, {6, 2}, {"##......", "..###...", ".....#.."}},
        {"steep", {1, 0}, {3, 6}, {".#...", ".#...", "..#..", "..#..", "..#..", "...#.", "....."}},
        // The exact line passes half way between two rows at x = 2: rounded down the sheet,
        // whichever way the line runs.
        {"tie forward", {0, 0}, {4, 1}, {"##...", "..##."}},
        {"tie backward", {4, 1}, {0, 0}, {".#...", "..###"}},
        {"zero length", {2, 1}, {2, 1}, {".....", ".....", "....."}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(static_cast<int32_t>(c.expected[0].size()),
                      static_cast<int32_t>(c.expected.size()));
        DeviceContext dc(&bitmap);
        dc.MoveTo(c.from.x, c.from.y);
        dc.LineTo(c.to.x, c.to.y);
        EXPECT_EQ(Joined(Art(bitmap)), Joined(c.expected));
        EXPECT_EQ(dc.CurrentPosition(), c.to);
    }
}

// The line (0,0)-(5,2) has no half-way ties, so its pixels mirror exactly into every octant.
TEST(GdiThinLine, AllEightOctantsMirrorTheFirst) {
    const std::vector<Point> base = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
    for (int swap = 0; swap < 2; ++swap) {
        for (int sx = -1; sx <= 1; sx += 2) {
            for (int sy = -1; sy <= 1; sy += 2) {
                auto map = [&](Point p) {
                    Point q = swap ? Point{p.y, p.x} : p;
                    return Point{8 + sx * q.x, 8 + sy * q.y};
                };
                SCOPED_TRACE(testing::Message() << "swap " << swap << " sx " << sx << " sy " << sy);
                Bitmap bitmap(17, 17);
                DeviceContext dc(&bitmap);
                const Point end = map(Point{5, 2});
                dc.MoveTo(8, 8);
                dc.LineTo(end.x, end.y);
                Bitmap expected(17, 17);
                DeviceContext ex(&expected);
                for (const Point& p : base) {
                    const Point q = map(p);
                    ex.SetPixel(q.x, q.y, Color::Black);
                }
                EXPECT_EQ(Joined(Art(bitmap)), Joined(Art(expected)));
            }
        }
    }
}

TEST(GdiThinLine, PolylineAndPenColours) {
    Bitmap bitmap(6, 4);
    bitmap.Fill(Color::Black);
    DeviceContext dc(&bitmap);
    dc.SelectPen(Pen{PenStyle::Solid, 0, Color::White});
    const Point pts[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    dc.Polyline(pts, 4);
    EXPECT_EQ(Joined(Art(bitmap)), Joined({".....#", "####.#", "####.#", "#....#"}));
    // A null pen draws nothing but still moves the current position.
    dc.SelectPen(Pen{PenStyle::Null, 1, Color::Black});
    dc.MoveTo(0, 0);
    dc.LineTo(5, 0);
    EXPECT_EQ(bitmap.Pixel(0, 0), Color::White);
    EXPECT_EQ(dc.CurrentPosition(), (Point{5, 0}));
}

// Pixel k of the line lies at u0 + su k on the major axis and at the exact minor position
// rounded half up; computed here directly for one window, without stepping or clipping.
std::set<std::pair<int64_t, int64_t>> ReferencePixels(int64_t x0, int64_t y0, int64_t x1,
                                                      int64_t y1, int64_t wx, int64_t wy,
                                                      int64_t size) {
    std::set<std::pair<int64_t, int64_t>> pixels;
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t u0 = xMajor ? x0 : y0, du = xMajor ? dx : dy;
    const int64_t v0 = xMajor ? y0 : x0, dv = xMajor ? dy : dx;
    const int64_t m = du < 0 ? -du : du;
    const int64_t su = du < 0 ? -1 : 1;
    const int64_t uLo = xMajor ? wx : wy;
    for (int64_t u = uLo; u < uLo + size; ++u) {
        const int64_t k = (u - u0) * su;
        if (k < 0 || k >= m) {
            continue;
        }
        const __int128 num = __int128{2} * k * dv + m;
        const __int128 den = 2 * m;
        __int128 q = num / den;
        if (num % den != 0 && num < 0) {
            --q;
        }
        const int64_t v = v0 + static_cast<int64_t>(q);
        const int64_t x = xMajor ? u : v, y = xMajor ? v : u;
        if (x >= wx && x < wx + size && y >= wy && y < wy + size) {
            pixels.insert({x, y});
        }
    }
    return pixels;
}

TEST(GdiThinLine, FarEndPointsClipToTheSamePixelsAsTheWholeLine) {
    std::mt19937_64 rng(7);
    const int64_t far = int64_t{1} << 30;
    std::uniform_int_distribution<int64_t> coord(-far, far);
    const int32_t size = 48;
    std::uniform_int_distribution<int64_t> near(-2000, 2000);
    for (int i = 0; i < 300; ++i) {
        // A line through the centre of a window near the origin, its ends far out.
        const int64_t cx = near(rng), cy = near(rng);
        int64_t x0 = coord(rng), y0 = coord(rng);
        if (i % 4 == 1) {
            x0 = cx + (i % 9) - 4;  // nearly vertical
        } else if (i % 4 == 2) {
            y0 = cy + (i % 7) - 3;  // nearly horizontal
        }
        const int64_t x1 = 2 * cx - x0 + (i % 3), y1 = 2 * cy - y0 - (i % 5);
        const int64_t wx = cx - size / 2 + static_cast<int64_t>(rng() % 9) - 4;
        const int64_t wy = cy - size / 2 + static_cast<int64_t>(rng() % 9) - 4;
        const auto expected = ReferencePixels(x0, y0, x1, y1, wx, wy, size);

        // The window as a band of a sheet that starts at wy, clipped to the window's columns.
        Bitmap bitmap;
        // Columns are moved so the window starts at column 0 of the bitmap.
        ASSERT_TRUE(bitmap.Create(size, size, static_cast<int32_t>(wy)));
        DeviceContext dc(&bitmap);
        dc.MoveTo(static_cast<int32_t>(x0 - wx), static_cast<int32_t>(y0));
        dc.LineTo(static_cast<int32_t>(x1 - wx), static_cast<int32_t>(y1));
        std::set<std::pair<int64_t, int64_t>> got;
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                if (bitmap.Pixel(x, y) == Color::Black) {
                    got.insert({x + wx, y + wy});
                }
            }
        }
        ASSERT_EQ(got, expected) << "line " << x0 << "," << y0 << " " << x1 << "," << y1;
        if (i % 3 == 0) {
            EXPECT_FALSE(expected.empty());
        }
    }
}

TEST(GdiThinLine, CoordinatesAtTwoToTheThirtieth) {
    const int32_t far = 1 << 30;
    Bitmap bitmap(8, 6);
    DeviceContext dc(&bitmap);
    dc.MoveTo(-far, -far);
    dc.LineTo(far, far);  // the main diagonal
    dc.MoveTo(far, 4);
    dc.LineTo(-far, 4);  // one whole row
    EXPECT_EQ(Joined(Art(bitmap)),
              Joined({"#.......", ".#......", "..#.....", "...#....", "########", ".....#.."}));
}

}  // namespace
}  // namespace platform::gdi
