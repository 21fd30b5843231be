#include <gtest/gtest.h>

#include <vector>

#include "dwgkit/text/MTextLayout.h"

using namespace dwgkit::text;

namespace {

TextFont Ansi() {
    auto f = TextFont::LoadShx(std::string(PLOTMILL_SOURCE_DIR) + "/resources/fonts/DWG_ANSI.SHX");
    EXPECT_TRUE(f);
    return *f;
}

}  // namespace

TEST(MText, PlainTextOfFormattingCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"A\\PB", "A\nB"},
        {"{\\fArial|b1|i0|c0|p34;Bold} text", "Bold text"},
        {"{\\H2.5x;big}\\H3;x", "bigx"},
        {"a\\~b \\\\ \\{c\\}",
         "a\xC2\xA0"
         "b \\ {c}"},
        {"\\C1;red\\Lunder\\l", "redunder"},
        {"1\\S1^2;", "11 2"},
        {"\\S3#4;\\S1/2;", "3/41/2"},
        {"\\U+00C4", "\xC3\x84"},
        {"\\Q15;\\W0.8;\\T1.1;\\A1;x\\", "x\\"},
        {"{{{unbalanced", "unbalanced"},
        {"}}}x", "x"},
    };
    for (auto& [in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(MTextPlain(in), want);
    }
}

TEST(MText, LinesAttachmentAndWrapping) {
    TextFont font = Ansi();
    MTextParams p;
    p.height = 1;
    p.insert = {10, 10};
    MTextResult r = LayoutMText(font, "AB\\PCD", p);
    EXPECT_EQ(r.lines, 2);
    // Top left: capitals hang from the insertion point, the second line 5/3 lower.
    EXPECT_NEAR(r.box.maxY, 10, 1e-9);
    EXPECT_NEAR(r.box.minY, 10 - 1 - 5.0 / 3, 1e-9);
    EXPECT_NEAR(r.box.minX, 10, 1.0 / 21 * 4);
    // Bottom right: the last baseline ends at the insertion point.
    p.attachment = 9;
    r = LayoutMText(font, "AB\\PCD", p);
    EXPECT_NEAR(r.box.minY, 10, 1e-9);
    EXPECT_LE(r.box.maxX, 10 + 1e-9);
    EXPECT_GT(r.box.maxX, 9.5);
    // Middle centre: centred both ways around the point.
    p.attachment = 5;
    r = LayoutMText(font, "HH", p);
    EXPECT_NEAR(r.box.minY + r.box.maxY, 20, 1e-9);
    EXPECT_NEAR(r.box.minX + r.box.maxX, 20, 0.2);
    // A narrow frame wraps at blanks.
    p.attachment = 1;
    p.width = 3;
    r = LayoutMText(font, "AAA BBB CCC", p);
    EXPECT_EQ(r.lines, 3);
    p.width = 0;
    r = LayoutMText(font, "AAA BBB CCC", p);
    EXPECT_EQ(r.lines, 1);
}

TEST(MText, HeightsColoursAndFonts) {
    TextFont font = Ansi();
    MTextParams p;
    p.height = 1;
    int looked = 0;
    FontLookup lookup = [&](const std::string& name) -> std::optional<TextFont> {
        ++looked;
        EXPECT_EQ(name, "Arial");
        return TextFont::LoadTrueType(name);
    };
    MTextResult r = LayoutMText(font, "a{\\H2x;\\C1;B}{\\fArial|b0;C}", p, lookup);
    EXPECT_EQ(looked, 1);
    ASSERT_EQ(r.pieces.size(), 3u);
    EXPECT_EQ(r.pieces[0].color, -1);
    EXPECT_EQ(r.pieces[1].color, 1);
    EXPECT_NEAR(r.pieces[1].text.box.maxY - r.pieces[1].text.box.minY, 2, 1e-9);
    EXPECT_FALSE(r.pieces[2].text.polygons.empty());  // TrueType outlines
    EXPECT_TRUE(LayoutMText(font, "", p).pieces.empty());
}

TEST(MText, ColumnsSideBySide) {
    TextFont font = Ansi();
    MTextParams p;
    p.height = 1;
    p.columnWidth = 10;
    p.gutter = 2;
    struct Case {
        int type;
        std::vector<double> heights;
        const char* text;
        std::vector<double> left, top;  // of each piece: column k starts 12 k to the right
    } cases[] = {
        // Static: a column break starts the next column at the top.
        {1, {}, "A\\NB\\NC", {0, 12, 24}, {0, 0, 0}},
        // None: a column break is a paragraph break.
        {0, {}, "A\\NB\\NC", {0, 0, 0}, {0, -5.0 / 3, -10.0 / 3}},
        // Dynamic: two lines fill a column 3 high; the next 10 high takes the rest.
        {2, {3, 10}, "A\\PB\\PC\\PD", {0, 0, 12, 12}, {0, -5.0 / 3, 0, -5.0 / 3}},
        // The last height holds for the columns after it.
        {2, {2}, "A\\PB\\PC", {0, 12, 24}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        p.columnType = c.type;
        p.columnHeights = c.heights;
        p.width = 100;
        const MTextResult r = LayoutMText(font, c.text, p);
        ASSERT_EQ(r.pieces.size(), c.left.size());
        for (std::size_t k = 0; k < c.left.size(); ++k) {
            EXPECT_NEAR(r.pieces[k].text.box.minX, c.left[k], 0.3) << k;
            EXPECT_NEAR(r.pieces[k].text.box.maxY, c.top[k], 1e-9) << k;
        }
    }
    // Lines wrap at the column's width, not the frame's.
    p.columnWidth = 3;
    p.columnHeights = {3};
    const MTextResult r = LayoutMText(font, "AAA BBB CCC", p);
    ASSERT_EQ(r.pieces.size(), 3u);
    EXPECT_NEAR(r.pieces[1].text.box.minX, 0, 0.3);
    EXPECT_NEAR(r.pieces[2].text.box.minX, 5, 0.3);
    EXPECT_NEAR(r.pieces[2].text.box.maxY, 0, 1e-9);
}
