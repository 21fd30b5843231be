// cairo as an independent reference: the same scenes drawn on a cairo A1 surface without
// anti-aliasing (round caps and joins, nonzero fill) must agree with ours.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/gdi/DeviceContext.h"

namespace platform::gdi {
namespace {

// Owns one cairo A1 image surface and the context that draws on it. Both are created in the
// constructor and released in the destructor, context first. The constructor's settings stay in
// force for every path drawn through cr(), so tests change only what they need, such as line width
// or cap.
class CairoA1 {
public:
    CairoA1(int w, int h) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
        cr_ = cairo_create(surface_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgba(cr_, 0, 0, 0, 1);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    }
    ~CairoA1() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr() { return cr_; }
    // Ink at (x, y): A1 pixels are packed into 32-bit words in the machine's byte order,
    // the first pixel in the lowest bit.
    bool Black(int x, int y) {
        // Flushing before reading the data makes any drawing cairo still holds pending visible in
        // the pixel buffer. For example, x = 37 reads word 37 >> 5 = 1 of the row and bit 37 & 31
        // = 5.
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        // The stride is the surface's byte distance between rows and may exceed what the pixels
        // need, so rows are found by it and not by the width.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        return (row[x >> 5] >> (x & 31)) & 1u;
    }
    // Counts ink over the top-left w by h pixels with one Black call per pixel; w and h must not
    // exceed the surface's size.
    uint64_t CountBlack(int w, int h) {
        uint64_t n = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                n += Black(x, y);
            }
        }
        return n;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Gives the distance between the two counts as a share of cairo's count; ours 10200 and theirs
// 10000 give 200 / 10000 = 0.02.
double RelativeDifference(uint64_t ours, uint64_t theirs) {
    return std::fabs(static_cast<double>(ours) - static_cast<double>(theirs)) /
           static_cast<double>(theirs);
}

TEST(GdiCairo, WideStrokesAgreeInBlackPixelCount) {
    const int w = 640, h = 480;
    for (int32_t width = 2; width <= 8; ++width) {
        // Seeding by width gives each width its own scene, and that scene reruns identically.
        std::mt19937 rng(static_cast<uint32_t>(width));
        Bitmap bitmap(w, h);
        DeviceContext dc(&bitmap);
        dc.SelectPen(Pen{PenStyle::Solid, width, Color::Black});
        CairoA1 ref(w, h);
        cairo_set_line_width(ref.cr(), width);
        for (int i = 0; i < 60; ++i) {
            // Each polyline has 2 to 5 points.
            const int n = 2 + static_cast<int>(rng() % 4);
            std::vector<Point> pts;
            for (int k = 0; k < n; ++k) {
                // Coordinates run from -20 to w + 19 and h + 19, so some strokes leave the bitmap
                // and the clipping of wide pens is counted too.
                pts.push_back(Point{static_cast<int32_t>(rng() % (w + 40)) - 20,
                                    static_cast<int32_t>(rng() % (h + 40)) - 20});
            }
            dc.Polyline(pts.data(), pts.size());
            // The half-pixel offsets put cairo's path through the centre of the pixel that our
            // integer point names, so both pens are centred on the same line.
            cairo_move_to(ref.cr(), pts[0].x + 0.5, pts[0].y + 0.5);
            for (int k = 1; k < n; ++k) {
                cairo_line_to(ref.cr(), pts[k].x + 0.5, pts[k].y + 0.5);
            }
            // Each polyline is stroked as its own path, so cairo joins segments only within one
            // polyline, as with each Polyline call here.
            cairo_stroke(ref.cr());
        }
        const uint64_t ours = bitmap.CountBlack();
        const uint64_t theirs = ref.CountBlack(w, h);
        SCOPED_TRACE(testing::Message()
                     << "width " << width << " ours " << ours << " cairo " << theirs);
        std::printf("width %d: ours %llu, cairo %llu black pixels\n", width,
                    static_cast<unsigned long long>(ours), static_cast<unsigned long long>(theirs));
        // At least 10000 black pixels make the 2% tolerance a real bound rather than a handful of
        // pixels.
        EXPECT_GT(theirs, 10000u);
        EXPECT_LT(RelativeDifference(ours, theirs), 0.02);
    }
}

TEST(GdiCairo, WindingFillsAgreeInBlackPixelCount) {
    const int w = 640, h = 480;
    std::mt19937 rng(11);
    Bitmap bitmap(w, h);
    DeviceContext dc(&bitmap);
    // A null pen leaves only the brush's interior, so nothing but the fill is compared.
    dc.SelectPen(Pen{PenStyle::Null, 1, Color::Black});
    dc.SelectBrush(Brush{BrushStyle::Solid, Color::Black});
    uint64_t mismatched = 0;
    uint64_t ours = 0, theirs = 0;
    for (int scene = 0; scene < 6; ++scene) {
        // Each scene starts on a white bitmap and a new cairo surface, while the black and
        // mismatch totals add up over all six scenes.
        bitmap.Fill(Color::White);
        CairoA1 ref(w, h);
        for (int i = 0; i < 12; ++i) {
            // Several contours at once, self-intersecting stars and loose scribbles.
            std::vector<Point> pts;
            std::vector<int32_t> counts;
            // One to three contours share a centre, so they overlap and their winding numbers add.
            const int contours = 1 + static_cast<int>(rng() % 3);
            const double cx = rng() % w, cy = rng() % h;
            for (int c = 0; c < contours; ++c) {
                const int n = 3 + static_cast<int>(rng() % 9);
                const double radius = 20 + rng() % 150;
                // The angle advances by 2π·turn/n per vertex, so turn 2 or 3 circles the centre
                // several times and yields self-intersecting stars. The jitter of up to 0.99
                // radians and the radius scale of 0.4 to 0.99 make looser scribbles.
                const int turn = 1 + static_cast<int>(rng() % 3);
                for (int k = 0; k < n; ++k) {
                    const double a = 2 * M_PI * turn * k / n + (rng() % 100) * 0.01;
                    const double rr = radius * (0.4 + (rng() % 60) * 0.01);
                    // Vertices are rounded to integers before either renderer sees them, so both
                    // fill the same polygon.
                    pts.push_back(Point{static_cast<int32_t>(std::lround(cx + rr * std::cos(a))),
                                        static_cast<int32_t>(std::lround(cy + rr * std::sin(a)))});
                }
                counts.push_back(n);
            }
            ASSERT_TRUE(dc.PolyPolygon(pts.data(), pts.size(), counts.data(), counts.size()));
            // base is the index of each contour's first point in the flat array; with counts {5,
            // 3} the second contour starts at pts[5].
            size_t base = 0;
            for (const int32_t n : counts) {
                cairo_move_to(ref.cr(), pts[base].x, pts[base].y);
                for (int32_t k = 1; k < n; ++k) {
                    cairo_line_to(ref.cr(), pts[base + k].x, pts[base + k].y);
                }
                // Closing each contour and filling all of them as one path lets cairo add windings
                // across contours, as the PolyPolygon call is asked to do.
                cairo_close_path(ref.cr());
                base += static_cast<size_t>(n);
            }
            cairo_fill(ref.cr());
        }
        ours += bitmap.CountBlack();
        theirs += ref.CountBlack(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Counts the pixels where exactly one renderer drew ink.
                mismatched += (bitmap.Pixel(x, y) == Color::Black) != ref.Black(x, y);
            }
        }
    }
    SCOPED_TRACE(testing::Message()
                 << "ours " << ours << " cairo " << theirs << " mismatched " << mismatched);
    std::printf("fills: ours %llu, cairo %llu black pixels, %llu differ\n",
                static_cast<unsigned long long>(ours), static_cast<unsigned long long>(theirs),
                static_cast<unsigned long long>(mismatched));
    EXPECT_GT(theirs, 100000u);
    EXPECT_LT(RelativeDifference(ours, theirs), 0.02);
    // Both sample the pixel centres, so only pixels on an edge may differ.
    EXPECT_LT(static_cast<double>(mismatched) / static_cast<double>(theirs), 0.02);
}

// Every pixel of a one-pixel line lies within one pixel of cairo's hairline, and back.
TEST(GdiCairo, OnePixelLinesLieWithinOnePixel) {
    const int size = 80;
    std::mt19937 rng(5);
    for (int i = 0; i < 120; ++i) {
        const Point a{static_cast<int32_t>(rng() % size), static_cast<int32_t>(rng() % size)};
        const Point b{static_cast<int32_t>(rng() % size), static_cast<int32_t>(rng() % size)};
        // Coincident end points are skipped, so every remaining line should have at least one
        // pixel by the count checked below.
        if (a == b) {
            continue;
        }
        Bitmap bitmap(size, size);
        DeviceContext dc(&bitmap);
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        CairoA1 ref(size, size);
        cairo_set_line_width(ref.cr(), 1.0);
        // Butt caps end cairo's hairline at the end points instead of half a pixel beyond them.
        cairo_set_line_cap(ref.cr(), CAIRO_LINE_CAP_BUTT);
        cairo_move_to(ref.cr(), a.x + 0.5, a.y + 0.5);
        cairo_line_to(ref.cr(), b.x + 0.5, b.y + 0.5);
        cairo_stroke(ref.cr());
        // True when (x, y), or one of its eight neighbours inside the bitmap, is black by the
        // given test.
        auto near = [&](int x, int y, auto&& black) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < size && v < size && black(u, v)) {
                        return true;
                    }
                }
            }
            return false;
        };
        auto ourBlack = [&](int x, int y) { return bitmap.Pixel(x, y) == Color::Black; };
        auto cairoBlack = [&](int x, int y) { return ref.Black(x, y); };
        SCOPED_TRACE(testing::Message()
                     << "line " << a.x << "," << a.y << " - " << b.x << "," << b.y);
        uint64_t ours = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (ourBlack(x, y)) {
                    ++ours;
                    // The check runs both ways, so neither renderer may draw a pixel more than one
                    // step from the other's line.
                    ASSERT_TRUE(near(x, y, cairoBlack)) << "our pixel " << x << "," << y;
                }
                if (cairoBlack(x, y)) {
                    ASSERT_TRUE(near(x, y, ourBlack)) << "cairo pixel " << x << "," << y;
                }
            }
        }
        // Our line has one pixel per step along its longer axis, with the last point left out; (3,
        // 7) to (10, 9) gives 7 pixels. All points lie inside the 80-pixel square, so no pixel is
        // clipped.
        EXPECT_EQ(ours, static_cast<uint64_t>(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y))));
    }
}

}  // namespace
}  // namespace platform::gdi
