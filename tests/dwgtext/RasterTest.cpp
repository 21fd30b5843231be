// Text drawn onto the canvas the way the regeneration draws it: outlines filled with the
// winding rule, strokes as one-pixel lines.
#include <gtest/gtest.h>

#include <cmath>

#include "dwgkit/text/TextLayout.h"
#include "platform/gdi/Canvas.h"

using namespace dwgkit::text;
namespace gdi = platform::gdi;

namespace {

constexpr int kW = 400, kH = 160;

gdi::Point Dev(Point p) {
    return {int32_t(std::lround(p.x)), int32_t(std::lround(kH - p.y))};
}

void Draw(const TextResult& r, gdi::Bitmap& bmp) {
    gdi::DeviceContext dc(&bmp);
    dc.SelectPen(gdi::Pen{gdi::PenStyle::Solid, 1, gdi::Color::Black});
    dc.SelectBrush(gdi::Brush{gdi::BrushStyle::Solid, gdi::Color::Black});
    for (const auto& glyph : r.polygons) {
        std::vector<gdi::Point> pts;
        std::vector<int32_t> counts;
        for (const Polyline& c : glyph) {
            for (Point q : c)
                pts.push_back(Dev(q));
            counts.push_back(int32_t(c.size()));
        }
        dc.PolyPolygon(pts.data(), pts.size(), counts.data(), counts.size());
    }
    for (const Polyline& s : r.lines) {
        dc.MoveTo(Dev(s[0]).x, Dev(s[0]).y);
        for (size_t k = 1; k < s.size(); ++k)
            dc.LineTo(Dev(s[k]).x, Dev(s[k]).y);
    }
}

struct Ink {
    int count = 0, minX = kW, maxX = -1, minY = kH, maxY = -1;
};

Ink Measure(const gdi::Bitmap& bmp) {
    Ink k;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (bmp.Pixel(x, y) == gdi::Color::Black) {
                ++k.count;
                k.minX = std::min(k.minX, x);
                k.maxX = std::max(k.maxX, x);
                k.minY = std::min(k.minY, y);
                k.maxY = std::max(k.maxY, y);
            }
    return k;
}

}  // namespace

TEST(TextRaster, TrueTypeWordIsFilledWithHoles) {
    auto font = TextFont::LoadTrueType("Arial");
    ASSERT_TRUE(font);
    TextParams p;
    p.height = 100;
    p.insert = {20, 30};
    TextResult r = LayoutText(*font, "HOI", p);
    gdi::Bitmap bmp(kW, kH);
    Draw(r, bmp);
    Ink ink = Measure(bmp);
    // The ink covers the laid-out box and no more.
    EXPECT_NEAR(ink.minX, r.box.minX, 2);
    EXPECT_NEAR(ink.maxX, r.box.maxX, 2);
    EXPECT_NEAR(ink.minY, kH - 130, 2);
    EXPECT_NEAR(ink.maxY, kH - 30, 2);
    // Filled letters: between a quarter and two thirds of the box is black.
    const double box = double(ink.maxX - ink.minX + 1) * (ink.maxY - ink.minY + 1);
    EXPECT_GT(ink.count / box, 0.25);
    EXPECT_LT(ink.count / box, 0.67);
    // The O (second glyph) is a ring: its middle is white, its left side black.
    Box o;
    for (const Polyline& c : r.polygons[1])
        for (Point q : c)
            o.Add(q);
    const gdi::Point mid = Dev({(o.minX + o.maxX) / 2, (o.minY + o.maxY) / 2});
    EXPECT_EQ(bmp.Pixel(mid.x, mid.y), gdi::Color::White);
    const gdi::Point side = Dev({o.minX + 4, (o.minY + o.maxY) / 2});
    EXPECT_EQ(bmp.Pixel(side.x, side.y), gdi::Color::Black);
}

TEST(TextRaster, ShxWordIsThinStrokes) {
    auto font =
        TextFont::LoadShx(std::string(PLOTMILL_SOURCE_DIR) + "/resources/fonts/DWG_ANSI.SHX");
    ASSERT_TRUE(font);
    TextParams p;
    p.height = 100;
    p.insert = {20, 30};
    TextResult r = LayoutText(*font, "HOI", p);
    gdi::Bitmap bmp(kW, kH);
    Draw(r, bmp);
    Ink ink = Measure(bmp);
    EXPECT_NEAR(ink.minY, kH - 130, 1);
    EXPECT_NEAR(ink.maxY, kH - 30, 1);
    EXPECT_NEAR(ink.minX, r.box.minX, 1);
    const double box = double(ink.maxX - ink.minX + 1) * (ink.maxY - ink.minY + 1);
    EXPECT_GT(ink.count / box, 0.01);
    EXPECT_LT(ink.count / box, 0.15);
    // H: the two stems are black at mid-height, the counter between them white above the bar.
    const int y = kH - 30 - 75;
    int runs = 0;
    bool black = false;
    for (int x = ink.minX; x < ink.minX + 70; ++x) {
        bool b = bmp.Pixel(x, y) == gdi::Color::Black;
        runs += b && !black;
        black = b;
    }
    EXPECT_EQ(runs, 2);
}
