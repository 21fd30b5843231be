// Clipping and banding: a clipped drawing is the unclipped drawing cut to the clip rectangle,
// and a scene drawn band by band is the scene drawn whole, row for row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "tests/gdi/CanvasTestUtil.h"

namespace platform::gdi {
namespace {

using test::Art;
using test::Joined;

// A dense scene of every primitive, some far outside the sheet; the same seed draws the same
// scene into any context.
void DrawScene(DeviceContext& dc, uint32_t seed, int32_t w, int32_t h, int count) {
    // Every random draw comes from this one generator, in a sequence that never depends on the
    // context, which is what makes a scene repeat exactly. Reordering any rng() call here changes
    // every scene.
    std::mt19937 rng(seed);
    // One coordinate in 16 is ±2^30 and one in 16 lies within ±1,000,000. The rest fall from -10
    // to extent + 9, so with extent 40 most land from -10 to 49, around the sheet and just past
    // it.
    auto coord = [&](int32_t extent) {
        const uint32_t kind = rng() % 16;
        if (kind == 0) {
            return static_cast<int32_t>((rng() % 2 ? 1 : -1) * static_cast<int32_t>(1 << 30));
        }
        if (kind == 1) {
            return static_cast<int32_t>(rng() % 2000000) - 1000000;
        }
        return static_cast<int32_t>(rng() % static_cast<uint32_t>(extent + 20)) - 10;
    };
    for (int i = 0; i < count; ++i) {
        // what picks the primitive: 0-3 a MoveTo with one to four LineTo calls, 4-6 a PolyPolygon,
        // 7 a Polyline, 8 one pixel, 9 a filled rectangle.
        const uint32_t what = rng() % 10;
        // One colour in five is white, so later shapes erase earlier ink and drawing order
        // matters.
        const Color colour = rng() % 5 == 0 ? Color::White : Color::Black;
        // Pen widths run from 0 to 8.
        const int32_t width = static_cast<int32_t>(rng() % 9);
        dc.SelectPen(Pen{rng() % 10 == 0 ? PenStyle::Null : PenStyle::Solid, width, colour});
        dc.SelectBrush(Brush{rng() % 3 == 0 ? BrushStyle::Null : BrushStyle::Solid,
                             rng() % 4 == 0 ? Color::White : Color::Black});
        if (what < 4) {
            dc.MoveTo(coord(w), coord(h));
            const int n = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < n; ++k) {
                dc.LineTo(coord(w), coord(h));
            }
        } else if (what < 7) {
            std::vector<Point> pts;
            std::vector<int32_t> counts;
            dc.SetPolyFillMode(rng() % 2 ? FillMode::Alternate : FillMode::Winding);
            const int contours = 1 + static_cast<int>(rng() % 3);
            for (int c = 0; c < contours; ++c) {
                // Contours have 2 to 7 points, so degenerate two-point contours occur.
                const int n = 2 + static_cast<int>(rng() % 6);
                for (int k = 0; k < n; ++k) {
                    pts.push_back(Point{coord(w), coord(h)});
                }
                counts.push_back(n);
            }
            dc.PolyPolygon(pts.data(), pts.size(), counts.data(), counts.size());
        } else if (what < 8) {
            std::vector<Point> pts;
            const int n = 2 + static_cast<int>(rng() % 5);
            for (int k = 0; k < n; ++k) {
                pts.push_back(Point{coord(w), coord(h)});
            }
            dc.Polyline(pts.data(), pts.size());
        } else if (what < 9) {
            dc.SetPixel(coord(w), coord(h), colour);
        } else {
            const int32_t x = coord(w), y = coord(h);
            // Sides run from 0 to 29 pixels, so empty rectangles occur.
            dc.FillRect(Rect{x, y, x + static_cast<int32_t>(rng() % 30),
                             y + static_cast<int32_t>(rng() % 30)},
                        colour);
        }
    }
}

TEST(GdiClip, ClippedDrawingIsTheWholeDrawingCutToTheClip) {
    const int32_t w = 40, h = 30;
    // Right and bottom are exclusive, as the comparison below treats them.
    const std::vector<Rect> clips = {
        {5, -10, 100, 100},   // left edge
        {-10, -10, 33, 100},  // right edge
        {-10, 4, 100, 100},   // top edge
        {-10, -10, 100, 21},  // bottom edge
        {7, 3, 29, 26},       // all four
        {12, 12, 13, 13},     // one pixel
        {20, 10, 20, 25},     // empty
        {50, 40, 60, 50},     // beside the bitmap
        {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30},
    };
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Bitmap whole(w, h);
        DeviceContext dcWhole(&whole);
        // The unclipped scene is drawn once per seed and serves as the reference for every clip.
        DrawScene(dcWhole, seed, w, h, 40);
        for (const Rect& clip : clips) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " clip " << clip.left << ","
                                            << clip.top << "," << clip.right << "," << clip.bottom);
            Bitmap clipped(w, h);
            DeviceContext dc(&clipped);
            dc.SetClipRect(clip);
            DrawScene(dc, seed, w, h, 40);
            // The reference is the unclipped picture with every pixel outside the clip set to
            // white.
            auto expected = Art(whole);
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) {
                        expected[static_cast<size_t>(y)][static_cast<size_t>(x)] = '.';
                    }
                }
            }
            ASSERT_EQ(Joined(Art(clipped)), Joined(expected));
        }
    }
}

TEST(GdiClip, ExampleAtEachEdge) {
    Bitmap bitmap(10, 6);
    DeviceContext dc(&bitmap);
    dc.SetClipRect(Rect{2, 1, 8, 5});
    dc.SelectPen(Pen{PenStyle::Solid, 3, Color::Black});
    // The width-3 pen around row 2 covers rows 1 to 3, and the clip keeps columns 2 to 7. The
    // one-pixel vertical line at column 4 shows only in row 4, the last row inside the clip.
    dc.MoveTo(-5, 2);
    dc.LineTo(20, 2);
    dc.SelectPen(Pen{PenStyle::Solid, 1, Color::Black});
    dc.MoveTo(4, -3);
    dc.LineTo(4, 20);
    EXPECT_EQ(Joined(Art(bitmap)), Joined({"..........", "..######..", "..######..", "..######..",
                                           "....#.....", ".........."}));
    // After RemoveClip, (0, 0), which lay outside the old clip, can be drawn again.
    dc.RemoveClip();
    dc.SetPixel(0, 0, Color::Black);
    EXPECT_EQ(bitmap.Pixel(0, 0), Color::Black);
}

TEST(GdiClip, TheWholeInt32RangeIsSafe) {
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    Bitmap bitmap(6, 4);
    DeviceContext dc(&bitmap);
    dc.MoveTo(lo + 1, lo + 1);
    // Both ends lie at the same distance ±(2^31 − 1) from the origin, so the exact line crosses
    // each pixel centre (k, k).
    dc.LineTo(hi, hi);  // slope exactly 1 through the origin
    EXPECT_EQ(Joined(Art(bitmap)), Joined({"#.....", ".#....", "..#...", "...#.."}));
    dc.SetClipRect(Rect{lo, lo, hi, hi});
    // A pen as wide as the largest int32 covers all 6 × 4 = 24 pixels.
    dc.SelectPen(Pen{PenStyle::Solid, hi, Color::Black});
    dc.MoveTo(lo, hi);
    dc.LineTo(hi, lo);
    EXPECT_EQ(bitmap.CountBlack(), 24u);  // the pen covers everything
    dc.SelectPen(Pen{PenStyle::Solid, 1, Color::White});
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::White});
    const Point corners[] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    // A white brush and a white pen over corners at the extremes erase every pixel.
    dc.Polygon(corners, 4);
    EXPECT_EQ(bitmap.CountBlack(), 0u);
    dc.FillRect(Rect{lo, lo, hi, hi}, Color::Black);
    // (lo, hi) lies outside the bitmap, so the count stays at 24.
    dc.SetPixel(lo, hi, Color::White);
    EXPECT_EQ(bitmap.CountBlack(), 24u);
}

// Draws the scene band by band (bands of the given heights, repeated) and compares every band
// with the rows of the whole drawing.
void ExpectBandsMatch(const Bitmap& whole, uint32_t seed, int count,
                      const std::vector<int32_t>& heights, const Rect* clip) {
    const int32_t w = whole.Width(), h = whole.Height();
    int32_t top = 0;
    size_t i = 0;
    while (top < h) {
        // Heights repeat cyclically, and the last band is cut to the remaining rows; h = 97 with
        // heights {45} gives bands of 45, 45 and 7.
        const int32_t rows = std::min(heights[i++ % heights.size()], h - top);
        // This band holds rows rows, and its first row is sheet row top; the scene is still drawn
        // in sheet coordinates.
        Bitmap band(w, rows, top);
        DeviceContext dc(&band);
        if (clip) {
            dc.SetClipRect(*clip);
        }
        DrawScene(dc, seed, w, h, count);
        for (int32_t y = 0; y < rows; ++y) {
            // Compares the full RowBytes of each row, so the band must match the whole drawing
            // byte for byte, not only pixel for pixel.
            ASSERT_EQ(std::memcmp(band.Row(y), whole.Row(top + y), band.RowBytes()), 0)
                << "row " << top + y << " in a band of " << rows << " from " << top;
        }
        top += rows;
    }
}

TEST(GdiBands, SceneDrawnInBandsOfAnyHeightMatchesTheWhole) {
    const int32_t w = 150, h = 97;
    const Rect clip{9, 13, 141, 90};
    for (uint32_t seed = 100; seed < 104; ++seed) {
        Bitmap whole(w, h);
        DeviceContext dc(&whole);
        DrawScene(dc, seed, w, h, 400);
        // A scene with enough ink keeps the band comparisons from passing trivially.
        ASSERT_GT(whole.CountBlack(), 1000u);
        for (const std::vector<int32_t>& heights : std::vector<std::vector<int32_t>>{
                 {1}, {2}, {3}, {7}, {16}, {45}, {96}, {200}, {5, 1, 31, 2, 13}}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " first height " << heights[0]);
            ExpectBandsMatch(whole, seed, 400, heights, nullptr);
        }
        Bitmap clipped(w, h);
        DeviceContext dcc(&clipped);
        dcc.SetClipRect(clip);
        DrawScene(dcc, seed, w, h, 400);
        // The clipped drawing is banded under the same clip, in bands alternating 11 and 4 rows.
        ExpectBandsMatch(clipped, seed, 400, {11, 4}, &clip);
    }
}

}  // namespace
}  // namespace platform::gdi
