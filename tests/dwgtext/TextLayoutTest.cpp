#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>

#include "dwgkit/text/TextFontCache.h"
#include "dwgkit/text/TextLayout.h"

using namespace dwgkit::text;

namespace {

const std::string kAnsi = std::string(PLOTMILL_SOURCE_DIR) + "/resources/fonts/DWG_ANSI.SHX";

TextFont Ansi() {
    auto f = TextFont::LoadShx(kAnsi);
    EXPECT_TRUE(f);
    return *f;
}

}  // namespace

TEST(TextLayout, ControlCodes) {
    struct Case {
        const char* in;
        std::u32string out;
        int underlined;
        int overlined;
    };
    const Case cases[] = {
        {"%%c10", U"\u220510", 0, 0},
        {"45%%d", U"45°", 0, 0},
        {"%%p0.1", U"±0.1", 0, 0},
        {"100%%%", U"100%", 0, 0},
        {"a%%ub%%uc", U"abc", 1, 0},
        {"%%oab", U"ab", 0, 2},
        {"%%065%%0661", U"AB1", 0, 0},
        // The CAD fonts' own codes for the degree, plus/minus and diameter signs.
        {"%%127%%128%%129", U"°±\u2205", 0, 0},
        {"\\U+00C4x", U"Äx", 0, 0},
        {"Gr\xc3\xbc\xc3\x9f", U"Grüß", 0, 0},
        {"bad\xff\xc3", U"bad\uFFFD\uFFFD", 0, 0},
        {"50%", U"50%", 0, 0},
        {"%%", U"%%", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        auto chars = DecodeText(c.in);
        std::u32string got;
        int u = 0, o = 0;
        for (auto& tc : chars) {
            got += tc.ch;
            u += tc.underline;
            o += tc.overline;
        }
        EXPECT_EQ(got, c.out);
        EXPECT_EQ(u, c.underlined);
        EXPECT_EQ(o, c.overlined);
    }
}

TEST(TextLayout, ExtentsForAlignmentModes) {
    TextFont font = Ansi();
    TextParams base;
    base.height = 2.5;
    base.insert = {10, 20};
    base.align = {50, 60};
    const double w = LayoutText(font, "HELLO", base).width;
    ASSERT_GT(w, 5);
    const double below = 2.5 * 7 / 21;
    struct Case {
        HAlign h;
        VAlign v;
        double left, baseline;  // where the frame's start and baseline lie
    };
    const Case cases[] = {
        {HAlign::Left, VAlign::Baseline, 10, 20},
        {HAlign::Center, VAlign::Baseline, 50 - w / 2, 60},
        {HAlign::Right, VAlign::Baseline, 50 - w, 60},
        {HAlign::Middle, VAlign::Baseline, 50 - w / 2, 60 - 1.25},
        {HAlign::Left, VAlign::Bottom, 50, 60 + below},
        {HAlign::Left, VAlign::Middle, 50, 60 - 1.25},
        {HAlign::Right, VAlign::Top, 50 - w, 57.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.h) * 10 + int(c.v));
        TextParams p = base;
        p.hAlign = c.h;
        p.vAlign = c.v;
        TextResult r = LayoutText(font, "HELLO", p);
        EXPECT_NEAR(r.corners[0].x, c.left, 1e-9);
        EXPECT_NEAR(r.corners[0].y, c.baseline - below, 1e-9);
        EXPECT_NEAR(r.corners[2].x, c.left + w, 1e-9);
        EXPECT_NEAR(r.corners[2].y, c.baseline + 2.5, 1e-9);
        // Capitals sit on the baseline and reach the capital height.
        EXPECT_NEAR(r.box.minY, c.baseline, 1e-9);
        EXPECT_NEAR(r.box.maxY, c.baseline + 2.5, 1e-9);
        EXPECT_GE(r.box.minX, c.left - 1e-9);
        EXPECT_LE(r.box.maxX, c.left + w + 1e-9);
    }
}

TEST(TextLayout, AlignedAndFitSpanTheirPoints) {
    TextFont font = Ansi();
    TextParams p;
    p.height = 1;
    p.insert = {0, 0};
    p.align = {0, 20};  // straight up
    const double w = LayoutText(font, "ABC", p).width;
    p.hAlign = HAlign::Fit;
    TextResult fit = LayoutText(font, "ABC", p);
    // The descender line lies right of the upward baseline; the baseline ends at the point.
    EXPECT_NEAR(fit.corners[1].x, 7.0 / 21, 1e-9);
    EXPECT_NEAR(fit.corners[0].y, 0, 1e-9);
    EXPECT_NEAR(fit.corners[1].y, 20, 1e-9);
    // Fit keeps the height: the frame's top is one unit to the left of the baseline.
    EXPECT_NEAR(fit.corners[3].x, -1, 1e-9);
    p.hAlign = HAlign::Aligned;
    TextResult al = LayoutText(font, "ABC", p);
    EXPECT_NEAR(al.corners[3].x, -20 / w, 1e-9);
    EXPECT_NEAR(al.corners[1].y, 20, 1e-9);
    EXPECT_NEAR(al.corners[1].x, 7.0 / 21 * 20 / w, 1e-9);
}

TEST(TextLayout, WidthFactorObliqueRotationMirror) {
    TextFont font = Ansi();
    TextParams p;
    p.height = 1;
    const TextResult plain = LayoutText(font, "I", p);
    p.widthFactor = 2;
    EXPECT_NEAR(LayoutText(font, "I", p).width, 2 * plain.width, 1e-9);
    p.widthFactor = 1;
    // A slant of 45 degrees moves the top of the I right by the height.
    p.oblique = std::numbers::pi / 4;
    TextResult sl = LayoutText(font, "I", p);
    EXPECT_NEAR(sl.box.maxX - plain.box.maxX, 1, 1e-9);
    p.oblique = 0;
    p.rotation = std::numbers::pi / 2;
    TextResult rot = LayoutText(font, "I", p);
    EXPECT_NEAR(rot.box.minX, -1, 1e-9);
    EXPECT_NEAR(rot.box.maxY, plain.box.maxX, 1e-9);
    p.rotation = 0;
    p.backward = true;
    TextResult back = LayoutText(font, "I", p);
    EXPECT_NEAR(back.box.maxX, -plain.box.minX, 1e-9);
    p.backward = false;
    p.upsideDown = true;
    TextResult down = LayoutText(font, "I", p);
    EXPECT_NEAR(down.box.minY, -1, 1e-9);
}

TEST(TextLayout, UnderlineSpecialSignsAndUnknownCharacters) {
    TextFont font = Ansi();
    TextParams p;
    p.height = 1;
    TextResult u = LayoutText(font, "%%uAB", p);
    EXPECT_NEAR(u.box.minY, -0.2, 1e-9);
    // Signs reach the font through the code page; unknown characters draw a "?".
    TextResult deg = LayoutText(font, "%%d%%p%%c", p);
    EXPECT_EQ(deg.lines.size() > 3, true);
    TextResult q = LayoutText(font, "\u4e2d", p);
    TextResult qm = LayoutText(font, "?", p);
    EXPECT_EQ(q.lines.size(), qm.lines.size());
    EXPECT_TRUE(LayoutText(font, "", p).lines.empty());
    p.height = 0;
    EXPECT_TRUE(LayoutText(font, "A", p).lines.empty());
}

TEST(TextLayout, BackspaceOverstrikesTheCharacterBefore) {
    TextFont font = Ansi();
    TextParams p;
    p.height = 1;
    const TextResult b = LayoutText(font, "B", p);
    const TextResult ab = LayoutText(font, "AB", p);
    const TextResult a = LayoutText(font, "A", p);
    // "A", back one, "B": the B stands on the A; the text is as long as the longer one.
    const TextResult over = LayoutText(font, "A\bB", p);
    EXPECT_EQ(over.lines.size(), a.lines.size() + b.lines.size());
    EXPECT_NEAR(over.width, std::max(a.width, b.width), 1e-9);
    EXPECT_NEAR(over.box.minX, std::min(a.box.minX, b.box.minX), 1e-9);
    EXPECT_NEAR(over.box.maxX, std::max(a.box.maxX, b.box.maxX), 1e-9);
    EXPECT_LT(over.box.maxX, ab.box.maxX - 0.3);
    // A backspace at the start goes nowhere; one after "AB" puts the C over the B.
    EXPECT_NEAR(LayoutText(font, "\bB", p).box.maxX, b.box.maxX, 1e-9);
    const TextResult c = LayoutText(font, "C", p);
    const TextResult abc = LayoutText(font, "AB\bC", p);
    EXPECT_NEAR(abc.width, ab.width - b.width + std::max(b.width, c.width), 1e-9);
}

TEST(TextFontCache, ReadsEachFontOnceThroughTheLoader) {
    int reads = 0;
    TextFontCache cache([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        ++reads;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    });
    auto a = cache.Shx(kAnsi);
    auto b = cache.Shx(kAnsi);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->shx, b->shx);
    EXPECT_EQ(a->cache, b->cache);
    EXPECT_FALSE(cache.Shx("/nonexistent/romans.shx"));
    EXPECT_FALSE(cache.Shx("/nonexistent/romans.shx"));
    EXPECT_EQ(reads, 2);
    // A big font that cannot be read leaves the main font usable.
    auto c = cache.Shx(kAnsi, "/nonexistent/big.shx");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->bigFont);
    EXPECT_EQ(reads, 3);
    auto t1 = cache.TrueType("Arial");
    auto t2 = cache.TrueType("Arial");
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(t1->trueType, t2->trueType);
    cache.Reset();
    EXPECT_TRUE(cache.Shx(kAnsi));
    EXPECT_EQ(reads, 4);
    // A font file that is replaced is read again; an unchanged one is not.
    const std::string copy = std::string(PLOTMILL_BINARY_DIR) + "/dwgtext-replaced.shx";
    auto copyFrom = [&](const std::string& from) {
        std::ifstream in(from, std::ios::binary);
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << in.rdbuf();
    };
    copyFrom(kAnsi);
    auto before = cache.Shx(copy);
    EXPECT_TRUE(cache.Shx(copy));
    EXPECT_EQ(reads, 5);
    copyFrom(std::string(PLOTMILL_SOURCE_DIR) + "/resources/fonts/DWG_OEM.SHX");
    auto after = cache.Shx(copy);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(reads, 6);
    EXPECT_NE(before->shx, after->shx);
    std::remove(copy.c_str());
}

TEST(TextLayout, BigFontCharactersByTheirCodePage) {
    // A big font holding one character at its Shift-JIS code 0x82A0 (HIRAGANA A).
    std::string sig = "AutoCAD-86 bigfont 1.0\r\n\x1a";
    std::vector<uint8_t> b(sig.begin(), sig.end());
    auto put16 = [&](unsigned v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    put16(2);
    put16(1);
    put16(0x81);
    put16(0x9F);
    const size_t index = b.size();
    b.resize(b.size() + 16);
    auto entry = [&](size_t at, unsigned code, std::vector<uint8_t> data) {
        const size_t off = b.size();
        b.insert(b.end(), data.begin(), data.end());
        const uint8_t e[8] = {uint8_t(code),
                              uint8_t(code >> 8),
                              uint8_t(data.size()),
                              0,
                              uint8_t(off),
                              uint8_t(off >> 8),
                              0,
                              0};
        std::copy(e, e + 8, b.begin() + long(at));
    };
    entry(index, 0, {'B', 0, 10, 0, 0, 0});
    entry(index + 8, 0x82A0, {0, 0xA4, 0});  // one stroke north, 10 units
    auto big = ShxFont::Parse(b);
    ASSERT_TRUE(big);
    TextFont font = Ansi();
    font.bigFont = std::make_shared<const ShxFont>(*big);
    font.bigFontEncoding = "CP932";
    font.cache = NewGlyphCache();
    TextParams p;
    p.height = 1;
    TextResult r = LayoutText(font, "A\xE3\x81\x82", p);  // "A" and HIRAGANA A
    ASSERT_FALSE(r.lines.empty());
    const Polyline& last = r.lines.back();
    EXPECT_EQ(last.size(), 2u);
    EXPECT_NEAR(last.back().y - last.front().y, 1, 1e-9);  // big font units of height 10
}
