#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ShxTestFont.h"
#include "dwgkit/text/ShxFont.h"

using namespace dwgkit::text;
using shxtest::ShapesFile;

namespace {

struct Case {
    const char* what;
    std::vector<uint8_t> defs;
    int strokes;      // strokes drawn
    Point advance;    // where the pen stops
    Point lastPoint;  // last point of the last stroke
};

const Case kCases[] = {
    {"vector east then north", {0x40, 0x34, 0}, 1, {4, 3}, {4, 3}},
    {"pen up splits strokes", {0x20, 2, 0x20, 1, 0x24, 0}, 2, {4, 2}, {4, 2}},
    {"diagonal directions", {0x22, 0x11, 0}, 1, {3, 2.5}, {3, 2.5}},
    {"scale down and up", {3, 2, 0x40, 4, 4, 0x14, 0}, 1, {2, 2}, {2, 2}},
    {"push and pop", {5, 0x30, 6, 0x24, 0}, 2, {0, 2}, {0, 2}},
    {"x-y displacement", {8, 5, uint8_t(-3), 0}, 1, {5, -3}, {5, -3}},
    {"multiple displacements", {9, 1, 1, 2, 0, 0, 0, 0}, 1, {3, 1}, {3, 1}},
    {"octant arc half circle ccw", {10, 2, 0x04, 0}, 1, {-4, 0}, {-4, 0}},
    {"octant arc full circle", {10, 3, 0x00, 0}, 1, {0, 0}, {0, 0}},
    {"octant arc clockwise quarter", {10, 2, 0x82, 0}, 1, {-2, -2}, {-2, -2}},
    {"fractional arc, no offsets", {11, 0, 0, 0, 2, 0x04, 0}, 1, {-4, 0}, {-4, 0}},
    {"bulge semicircle", {12, 4, 0, 127, 0}, 1, {4, 0}, {4, 0}},
    {"bulge zero is a line", {12, 4, 2, 0, 0}, 1, {4, 2}, {4, 2}},
    {"multiple bulges", {13, 2, 0, 127, 2, 0, uint8_t(-127), 0, 0, 0}, 1, {4, 0}, {4, 0}},
    {"subshape", {7, 66, 0x20, 0}, 2, {3, 0}, {3, 0}},
    {"vertical-only command skipped", {14, 8, 9, 9, 0x10, 0}, 1, {1, 0}, {1, 0}},
    {"vertical-only multi-displacement skipped",
     {14, 9, 1, 1, 2, 2, 0, 0, 0x10, 0},
     1,
     {1, 0},
     {1, 0}},
};

}  // namespace

TEST(ShxFont, ShapeCodes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto bytes = ShapesFile({{65, c.defs}, {66, {0x10, 0}}});
        auto f = ShxFont::Parse(bytes);
        ASSERT_TRUE(f);
        ShxGlyph g;
        ASSERT_TRUE(f->Render(65, g));
        EXPECT_EQ(int(g.strokes.size()), c.strokes);
        EXPECT_NEAR(g.advance.x, c.advance.x, 1e-9);
        EXPECT_NEAR(g.advance.y, c.advance.y, 1e-9);
        ASSERT_FALSE(g.strokes.empty());
        EXPECT_NEAR(g.strokes.back().back().x, c.lastPoint.x, 1e-9);
        EXPECT_NEAR(g.strokes.back().back().y, c.lastPoint.y, 1e-9);
    }
}

TEST(ShxFont, ArcPointsLieOnTheCircle) {
    // Half circle of radius 2 counter-clockwise from octant 0: centre at (-2, 0).
    auto f = ShxFont::Parse(ShapesFile({{65, {10, 2, 0x04, 0}}}));
    ShxGlyph g;
    ASSERT_TRUE(f->Render(65, g));
    for (Point q : g.strokes[0]) {
        EXPECT_NEAR(std::hypot(q.x + 2, q.y), 2, 1e-9);
        EXPECT_GE(q.y, -1e-9);  // upper half
    }
    // A bulge of 127 is a half circle right of the chord for counter-clockwise travel.
    f = ShxFont::Parse(ShapesFile({{65, {12, 4, 0, 127, 0}}}));
    ASSERT_TRUE(f->Render(65, g));
    double minY = 0;
    for (Point q : g.strokes[0]) {
        EXPECT_NEAR(std::hypot(q.x - 2, q.y), 2, 1e-9);
        minY = std::min(minY, q.y);
    }
    EXPECT_NEAR(minY, -2, 1e-6);
}

TEST(ShxFont, FontInformationAndVertical) {
    auto f = ShxFont::Parse(ShapesFile({{65, {14, 0x14, 0x10, 0}}}, 9, 3, 2));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Name(), "T");
    EXPECT_EQ(f->Above(), 9);
    EXPECT_EQ(f->Below(), 3);
    EXPECT_TRUE(f->Vertical());
    ShxGlyph g;
    ASSERT_TRUE(f->Render(65, g, true));
    EXPECT_NEAR(g.advance.x, 1, 1e-9);
    EXPECT_NEAR(g.advance.y, 1, 1e-9);
    EXPECT_FALSE(f->Render(66, g));
}

TEST(ShxFont, UnifontAndBigFont) {
    // Unifont: count, info length, info, then records with their own code and length.
    std::string sig = "AutoCAD-86 unifont 1.0\r\n\x1a";
    std::vector<uint8_t> u(sig.begin(), sig.end());
    u.insert(u.end(), {2, 0, 0, 0});
    std::vector<uint8_t> info{'U', 0, 8, 2, 0, 0, 0, 0};
    shxtest::Put16(u, unsigned(info.size()));
    u.insert(u.end(), info.begin(), info.end());
    shxtest::Put16(u, 0x4E2D);
    std::vector<uint8_t> rec{0, 0x24, 0};
    shxtest::Put16(u, unsigned(rec.size()));
    u.insert(u.end(), rec.begin(), rec.end());
    auto f = ShxFont::Parse(u);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Kind(), ShxKind::Unifont);
    EXPECT_EQ(f->Above(), 8);
    ShxGlyph g;
    ASSERT_TRUE(f->Render(0x4E2D, g));
    EXPECT_NEAR(g.advance.y, 2, 1e-9);

    // Big font: index entries with file offsets, one lead-byte range.
    sig = "AutoCAD-86 bigfont 1.0\r\n\x1a";
    std::vector<uint8_t> b(sig.begin(), sig.end());
    shxtest::Put16(b, 2);
    shxtest::Put16(b, 1);
    shxtest::Put16(b, 0x81);
    shxtest::Put16(b, 0x9F);
    size_t index = b.size();
    b.resize(b.size() + 16);
    auto entry = [&](size_t at, unsigned code, std::vector<uint8_t> data) {
        size_t off = b.size();
        b.insert(b.end(), data.begin(), data.end());
        b[at] = uint8_t(code);
        b[at + 1] = uint8_t(code >> 8);
        b[at + 2] = uint8_t(data.size());
        b[at + 3] = 0;
        for (int k = 0; k < 4; ++k)
            b[at + 4 + k] = uint8_t(off >> (8 * k));
    };
    entry(index, 0, {'B', 0, 7, 0, 0, 0});
    entry(index + 8, 0x8140, {0, 0x30, 0});
    f = ShxFont::Parse(b);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Kind(), ShxKind::BigFont);
    EXPECT_TRUE(f->IsLeadByte(0x81));
    EXPECT_FALSE(f->IsLeadByte(0x41));
    ASSERT_TRUE(f->Render(0x8140, g));
    EXPECT_NEAR(g.advance.x, 3, 1e-9);
}

TEST(ShxFont, DamagedFilesAreRefusedOrCut) {
    EXPECT_FALSE(ShxFont::Parse(std::vector<uint8_t>{}));
    std::string s = "AutoCAD-86 shapes 1.0";
    EXPECT_FALSE(ShxFont::Parse(std::vector<uint8_t>(s.begin(), s.end())));
    // An index that claims more shapes than the file holds.
    auto bytes = ShapesFile({{65, {0x10, 0}}});
    bytes[28] = 0xFF;
    bytes[29] = 0x7F;
    EXPECT_FALSE(ShxFont::Parse(bytes));
    // A record length beyond the end keeps the sound records before it.
    bytes = ShapesFile({{65, {0x10, 0}}, {66, {0x20, 0}}});
    bytes.resize(bytes.size() - 1);
    auto f = ShxFont::Parse(bytes);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Has(65));
    EXPECT_FALSE(f->Has(66));
    // Truncated commands, self-referencing subshapes and scale blow-ups end the glyph.
    f = ShxFont::Parse(ShapesFile({{65, {0x10, 7, 65, 0}},
                                   {66, {4, 255, 4, 255, 4, 255, 4, 255, 0xF0, 0}},
                                   {67, {0x10, 9, 1}},
                                   {68, {7, 68, 7, 68, 7, 68, 7, 68, 0x10, 0}}}));
    ASSERT_TRUE(f);
    ShxGlyph g;
    for (unsigned c : {65u, 66u, 67u, 68u})
        EXPECT_TRUE(f->Render(c, g));
}
