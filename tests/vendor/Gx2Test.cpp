// GX2 paint images built from the layout: change-masked lines, planes, runs across
// lines, and the refusals.
#include <gtest/gtest.h>

#include "VendorTestUtil.h"

namespace vendortest {
namespace {

// Run codes of a byte stream: runs of 3 or more as (0x80 | n, v), literals else.
Bytes RunCode(const Bytes& s) {
    Bytes out;
    size_t i = 0;
    while (i < s.size()) {
        size_t run = 1;
        while (i + run < s.size() && s[i + run] == s[i] && run < 127)
            ++run;
        if (run >= 3) {
            out.insert(out.end(), {uint8_t(0x80 | run), s[i]});
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < s.size() && lit < 127 &&
               !(i + lit + 2 < s.size() && s[i + lit] == s[i + lit + 1] &&
                 s[i + lit] == s[i + lit + 2]))
            ++lit;
        out.push_back(uint8_t(lit));
        out.insert(out.end(), s.begin() + ptrdiff_t(i), s.begin() + ptrdiff_t(i + lit));
        i += lit;
    }
    return out;
}

// The decoded stream of lines (in plane order): the first line whole, every other as a
// change mask against the line before and the changed bytes.
Bytes MaskCode(const std::vector<Bytes>& lines) {
    Bytes s = lines[0];
    for (size_t n = 1; n < lines.size(); ++n) {
        const Bytes& prev = lines[n - 1];
        const Bytes& cur = lines[n];
        Bytes mask((cur.size() + 7) / 8, 0);
        Bytes changed;
        for (size_t k = 0; k < cur.size(); ++k)
            if (cur[k] != prev[k]) {
                mask[k / 8] |= uint8_t(0x80 >> (k % 8));
                changed.push_back(cur[k]);
            }
        s = Concat(Concat(s, mask), changed);
    }
    return s;
}

Bytes Gx2Header(int bits, int width, int height, int blockOffset = 16) {
    Bytes b = {'G', 'X', '2', 0};
    Put16(b, 4, uint32_t(blockOffset));
    b.resize(7);
    b[6] = uint8_t(bits);
    Put16(b, 7, uint32_t(width));
    Put16(b, 9, uint32_t(height));
    Put16(b, 11, 72);
    Put16(b, 13, 96);
    b.resize(16, 0);
    return b;
}

Bytes Gx2(int bits, int width, int height, uint8_t flag, const Bytes& palette, const Bytes& coded) {
    Bytes b = Gx2Header(bits, width, height);
    b.push_back(flag);
    b = Concat(b, palette);
    if (flag & 0x40)
        b = Concat(b, Gx2Header(bits, width, height));
    return Concat(b, coded);
}

std::vector<Bytes> ChunkyLines(int width, int height) {
    std::vector<Bytes> lines;
    for (int y = 0; y < height; ++y) {
        Bytes l(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x)
            l[size_t(x)] = uint8_t((x / 5 + y / 3) % 7 * 30 + (x == y));
        lines.push_back(l);
    }
    lines[1] = lines[0];  // a line that repeats the one before: an all-zero mask
    return lines;
}

Bytes Palette(int entries) {
    Bytes p;
    for (int i = 0; i < entries; ++i)
        p.insert(p.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    return p;
}

TEST(Gx2, ChunkyEightBitsWithPalette) {
    const int w = 45, h = 17;
    const auto lines = ChunkyLines(w, h);
    const Bytes file = Gx2(8, w, h, 0x42, Palette(256), RunCode(MaskCode(lines)));
    EXPECT_EQ(FileType(file), IMGTYPE_GX2);
    EXPECT_EQ(Pages(file), 1);
    const Decoded d = Decode(file);
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.header.biBitCount, 8);
    EXPECT_EQ(d.header.biXPelsPerMeter, 72);
    EXPECT_EQ(d.header.biYPelsPerMeter, 96);
    EXPECT_EQ(d.header.palette[10].red, 10);
    EXPECT_EQ(d.header.palette[10].green, 245);
    EXPECT_EQ(d.header.palette[10].blue, 5);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(Bytes(d.rows[size_t(y)].begin(), d.rows[size_t(y)].begin() + w), lines[size_t(y)])
            << y;
    EXPECT_EQ(Decode(file, 1).result, IMGERR_NOPAGE);
}

TEST(Gx2, MaskBitsAndRunsAcrossLines) {
    // Width 8: a run of nine zero bytes fills line 0 and line 1's mask (no change);
    // line 2: mask 0x80 and one value changes only the first byte.
    const Bytes coded = {0x89, 0x00, 0x02, 0x80, 0x7E};
    const Decoded d = Decode(Gx2(8, 8, 3, 0x00, {}, coded));
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(Bytes(d.rows[1].begin(), d.rows[1].begin() + 8), Bytes(8, 0));
    EXPECT_EQ(Bytes(d.rows[2].begin(), d.rows[2].begin() + 8), (Bytes{0x7E, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Gx2, FourPlanes) {
    const int w = 12, h = 3;
    const size_t L = 2;
    std::vector<Bytes> lines;
    for (int plane = 0; plane < 4; ++plane)
        for (int y = 0; y < h; ++y)
            lines.push_back(plane == 0 ? Bytes(L, 0xFF) : Bytes(L, 0x00));
    // Plane 1's line 0 follows plane 0's last line in the mask coding.
    lines[size_t(1 * h + 0)] = {0xF0, 0x00};
    const Decoded d = Decode(Gx2(4, w, h, 0x82, Palette(16), RunCode(MaskCode(lines))));
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.header.biBitCount, 4);
    EXPECT_EQ(Bytes(d.rows[1].begin(), d.rows[1].begin() + 6), Bytes(6, 0x11));
    EXPECT_EQ(Bytes(d.rows[0].begin(), d.rows[0].begin() + 6),
              (Bytes{0x33, 0x33, 0x11, 0x11, 0x11, 0x11}));
}

TEST(Gx2, NarrowChunkyImages) {
    // One pixel wide at 8 bits, and 3 pixels wide at 1 bit (a line of one byte).
    const std::vector<Bytes> one = {{5}, {6}, {6}, {200}};
    Decoded d = Decode(Gx2(8, 1, 4, 0x00, {}, RunCode(MaskCode(one))));
    ASSERT_TRUE(d.ok()) << d.result;
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(d.rows[size_t(y)][0], one[size_t(y)][0]);
    const std::vector<Bytes> bits = {{0xA0}, {0x40}};
    d = Decode(Gx2(1, 3, 2, 0x00, {}, RunCode(MaskCode(bits))));
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.rows[0][0], 0xA0);
    EXPECT_EQ(d.rows[1][0], 0x40);
}

TEST(Gx2, RefusedFiles) {
    const auto lines = ChunkyLines(10, 4);
    const Bytes coded = RunCode(MaskCode(lines));
    Bytes shortHeader = Gx2Header(8, 10, 4);
    shortHeader.resize(12);
    Bytes shortPalette = Concat(Gx2Header(8, 10, 4), {0x02});
    shortPalette = Concat(shortPalette, Bytes(100, 1));
    Bytes shortSecond = Concat(Gx2Header(8, 10, 4), {0x40});
    shortSecond = Concat(shortSecond, Bytes(6, 0));
    Bytes truncated = Gx2(8, 10, 4, 0x00, {}, coded);
    truncated.resize(truncated.size() - 4);
    const struct {
        const char* name;
        Bytes file;
        int expected;
    } cases[] = {
        {"short header", shortHeader, IMGERR_READ},
        {"short palette", shortPalette, IMGERR_HEADER},
        {"short second header", shortSecond, IMGERR_HEADER},
        {"planar 2 bits", Gx2(2, 10, 4, 0x80, {}, coded), IMGERR_UNSUPPORTED},
        {"palette on 24 bits", Gx2(24, 10, 4, 0x02, {}, coded), IMGERR_UNSUPPORTED},
        {"truncated data", truncated, IMGERR_READ},
        {"zero height", Gx2(8, 10, 0, 0x00, {}, coded), IMGERR_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.file).result, c.expected);
    }
}

}  // namespace
}  // namespace vendortest
