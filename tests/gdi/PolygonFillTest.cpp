// Polygon filling under the nonzero winding rule. The expected pictures were worked out by
// exact winding numbers at the pixel centres (crossings on or left of a centre count).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "tests/gdi/CanvasTestUtil.h"

namespace platform::gdi {
namespace {

using test::Art;
using test::Joined;

// Holds one picture: a name for the trace, the contours filled together, and the expected rows,
// which also fix the bitmap's size.
struct FillCase {
    const char* name;
    std::vector<std::vector<Point>> contours;
    std::vector<std::string> expected;
};

// Flattens the contours into one point array and a count per contour, the form PolyPolygon takes.
// A failing ASSERT returns from this helper only, so the caller still compares the picture.
void FillContours(DeviceContext& dc, const std::vector<std::vector<Point>>& contours) {
    std::vector<Point> points;
    std::vector<int32_t> counts;
    for (const auto& c : contours) {
        points.insert(points.end(), c.begin(), c.end());
        counts.push_back(static_cast<int32_t>(c.size()));
    }
    ASSERT_TRUE(dc.PolyPolygon(points.data(), points.size(), counts.data(), counts.size()));
}

TEST(GdiPolygonFill, WindingRuleScenes) {
    const std::vector<FillCase> cases = {
        {"self-intersecting star: the centre winds twice and is filled",
         {{{6, 0}, {10, 12}, {0, 4}, {12, 4}, {2, 12}}},
         {".............", ".....#.......", ".....##......", ".....##......", ".##########..",
          "..########...", "...######....", "...#####.....", "...######....", "...##..##....",
          "..##....#....", "..#......#...", "............."}},
        {"inner contour running the other way is a hole",
         {{{1, 1}, {11, 1}, {11, 11}, {1, 11}}, {{4, 4}, {4, 8}, {8, 8}, {8, 4}}},
         {"............", ".##########.", ".##########.", ".##########.", ".###....###.",
          ".###....###.", ".###....###.", ".###....###.", ".##########.", ".##########.",
          ".##########.", "............"}},
        {"inner contour running the same way stays filled",
         {{{1, 1}, {11, 1}, {11, 11}, {1, 11}}, {{4, 4}, {8, 4}, {8, 8}, {4, 8}}},
         {"............", ".##########.", ".##########.", ".##########.", ".##########.",
          ".##########.", ".##########.", ".##########.", ".##########.", ".##########.",
          ".##########.", "............"}},
        {"bow tie",
         {{{0, 0}, {11, 7}, {11, 0}, {0, 7}}},
         {"#.........#.", "##.......##.", "####...####.", "###########.", "####...####.",
          "##.......##.", "#.........#.", "............"}},
        {"diamond",
         {{{5, 0}, {10, 5}, {5, 10}, {0, 5}}},
         {"....#......", "...###.....", "..#####....", ".#######...", "#########..", "#########..",
          ".#######...", "..#####....", "...###.....", "....#......", "..........."}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The width is the length of the first expected row, and the height is the number of rows.
        Bitmap bitmap(static_cast<int32_t>(c.expected[0].size()),
                      static_cast<int32_t>(c.expected.size()));
        DeviceContext dc(&bitmap);
        // A null pen keeps outlines out, so only the fill is compared.
        dc.SelectPen(Pen{PenStyle::Null, 1, Color::Black});
        dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
        FillContours(dc, c.contours);
        EXPECT_EQ(Joined(Art(bitmap)), Joined(c.expected));
    }
}

TEST(GdiPolygonFill, AlternateModeLeavesEvenWindingsEmpty) {
    Bitmap bitmap(13, 13);
    DeviceContext dc(&bitmap);
    dc.SelectPen(Pen{PenStyle::Null, 1, Color::Black});
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
    // SetPolyFillMode returns the previous mode, which is Winding for a new context.
    EXPECT_EQ(dc.SetPolyFillMode(FillMode::Alternate), FillMode::Winding);
    const Point star[] = {{6, 0}, {10, 12}, {0, 4}, {12, 4}, {2, 12}};
    dc.Polygon(star, 5);
    EXPECT_EQ(
        Joined(Art(bitmap)),
        Joined({".............", ".....#.......", ".....##......", ".....##......", ".###...####..",
                "..##....##...", "...#....#....", "...#.........", "...######....", "...##..##....",
                "..##....#....", "..#......#...", "............."}));
}

TEST(GdiPolygonFill, BrushThenPenOutline) {
    Bitmap bitmap(8, 6);
    DeviceContext dc(&bitmap);
    const Point square[] = {{1, 1}, {6, 1}, {6, 4}, {1, 4}};
    // Null brush: the outline alone, closed back to the first point.
    dc.SelectBrush(Brush{BrushStyle::Null, Color::Black});
    dc.Polygon(square, 4);
    EXPECT_EQ(Joined(Art(bitmap)),
              Joined({"........", ".######.", ".#....#.", ".#....#.", ".######.", "........"}));
    // A black fill, then a white outline over it.
    bitmap.Fill(Color::White);
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
    dc.SelectPen(Pen{PenStyle::Solid, 1, Color::White});
    // The fill covers the centres inside (1,1)-(6,4), which are columns 1 to 5 of rows 1 to 3. The
    // white outline, drawn after the fill, covers the border of columns 1 to 6 and rows 1 to 4,
    // leaving columns 2 to 5 of rows 2 and 3.
    dc.Polygon(square, 4);
    EXPECT_EQ(Joined(Art(bitmap)),
              Joined({"........", "........", "..####..", "..####..", "........", "........"}));
}

TEST(GdiPolygonFill, DegenerateAndInvalidInput) {
    Bitmap bitmap(8, 8);
    DeviceContext dc(&bitmap);
    dc.SelectPen(Pen{PenStyle::Null, 1, Color::Black});
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
    const Point pts[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
    const int32_t tooMany[] = {3, 2};
    // Counts 3 and 2 ask for 5 points, but only 4 are given.
    EXPECT_FALSE(dc.PolyPolygon(pts, 4, tooMany, 2));
    const int32_t negative[] = {-1, 4};
    EXPECT_FALSE(dc.PolyPolygon(pts, 4, negative, 2));
    const int32_t lineOnly[] = {2};
    // A two-point contour is accepted but encloses nothing.
    EXPECT_TRUE(dc.PolyPolygon(pts, 4, lineOnly, 1));
    const int32_t empty[] = {0, 1};
    EXPECT_TRUE(dc.PolyPolygon(pts, 4, empty, 2));
    // A null point array draws nothing.
    dc.Polygon(nullptr, 4);
    EXPECT_EQ(bitmap.CountBlack(), 0u);

    // Vertices at 2^30 in every direction: the whole bitmap lies inside.
    const int32_t far = 1 << 30;
    const Point huge[] = {{-far, -far}, {far, -far}, {far, far}, {-far, far}};
    dc.Polygon(huge, 4);
    // All 8 × 8 = 64 centres lie inside.
    EXPECT_EQ(bitmap.CountBlack(), 64u);
    // A thin sliver from far left to far right crosses row 3 only.
    bitmap.Fill(Color::White);
    const Point sliver[] = {{-far, 3}, {far, 3}, {far, 4}, {-far, 4}};
    // Row 3's centre at 3.5 lies between the edges at 3 and 4; no other row centre does.
    dc.Polygon(sliver, 4);
    EXPECT_EQ(Joined(Art(bitmap)), Joined({"........", "........", "........", "########",
                                           "........", "........", "........", "........"}));
}

// Winding number around the centre of pixel (px, py), exactly: an edge counts when it crosses
// the row centre on or left of the pixel centre.
int Winding(const std::vector<Point>& pts, int64_t px, int64_t py) {
    // Sums +1 for each downward edge and −1 for each upward edge that crosses the row centre py +
    // 0.5 at or left of px + 0.5.
    int winding = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % pts.size()];
        // Horizontal edges never cross a row centre.
        if (a.y == b.y) {
            continue;
        }
        const bool down = a.y < b.y;
        const Point& t = down ? a : b;
        const Point& u = down ? b : a;
        // With integer end points, the centre py + 0.5 lies strictly between t.y and u.y exactly
        // when t.y <= py < u.y.
        if (py < t.y || py >= u.y) {
            continue;
        }
        // The edge crosses the row at x = t.x + (py + 0.5 − t.y)·dx/dy, and multiplying x <= px +
        // 0.5 by the positive 2·dy gives this integer test. Products of coordinates near 2^31
        // exceed 64 bits, hence __int128. For example, edge (0,0)-(4,4) at py = 1 crosses at 1.5.
        // There lhs = 3·4 = 12, and for px = 1 the right side is 3·4 = 12, so a crossing on the
        // centre counts.
        const __int128 dy = int64_t{u.y} - t.y, dx = int64_t{u.x} - t.x;
        const __int128 lhs = 2 * dy * t.x + (2 * (__int128{py} - t.y) + 1) * dx;
        if (lhs <= (2 * __int128{px} + 1) * dy) {
            winding += down ? 1 : -1;
        }
    }
    return winding;
}

TEST(GdiPolygonFill, FarVerticesFillExactlyByTheirWindingNumbers) {
    std::mt19937_64 rng(3);
    const int32_t size = 40;
    const int64_t far = int64_t{1} << 30;
    std::uniform_int_distribution<int64_t> farCoord(-far, far);
    std::uniform_int_distribution<int64_t> nearCoord(-60, 100);
    for (int i = 0; i < 200; ++i) {
        std::vector<Point> pts;
        const int n = 3 + static_cast<int>(rng() % 7);
        for (int k = 0; k < n; ++k) {
            // One point in three is far, with coordinates up to ±2^30; the rest lie from -60 to
            // 100 around the 40-pixel window.
            const bool isFar = rng() % 3 == 0;
            pts.push_back(Point{static_cast<int32_t>(isFar ? farCoord(rng) : nearCoord(rng)),
                                static_cast<int32_t>(isFar ? farCoord(rng) : nearCoord(rng))});
        }
        // Even polygons use Winding, odd ones Alternate.
        const FillMode mode = i % 2 ? FillMode::Alternate : FillMode::Winding;
        // A band of the sheet starting at row 17, clipped on the left.
        Bitmap bitmap(size, size, 17);
        DeviceContext dc(&bitmap);
        // The clip removes columns 0 to 2, and its other sides lie far outside the bitmap.
        dc.SetClipRect(Rect{3, -(1 << 30), 1 << 30, 1 << 30});
        dc.SetPolyFillMode(mode);
        dc.SelectPen(Pen{PenStyle::Null, 1, Color::Black});
        dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
        dc.Polygon(pts.data(), pts.size());
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                const int w = Winding(pts, x, y + 17);
                // A pixel is expected black when it is inside the clip and its winding is nonzero
                // under Winding, or odd under Alternate.
                const bool in = x >= 3 && (mode == FillMode::Winding ? w != 0 : (w & 1) != 0);
                ASSERT_EQ(bitmap.Pixel(x, y) == Color::Black, in)
                    << "polygon " << i << " pixel " << x << "," << y + 17;
            }
        }
    }
}

}  // namespace
}  // namespace platform::gdi
