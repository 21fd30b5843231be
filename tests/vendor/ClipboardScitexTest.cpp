// Clipboard files (the bitmap entry) and Scitex CT files, with bitmaps from ImageMagick
// and pixels checked against ImageMagick's readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "VendorTestUtil.h"

namespace vendortest {
namespace {

// ---- Clipboard ----

// A clipboard file: 4-byte header, 89-byte directory entries (identifier, length,
// offset, name), then the data of each entry.
Bytes Clipboard(const std::vector<std::pair<int, Bytes>>& entries) {
    Bytes b;
    Put16(b, 0, 0xC350);
    Put16(b, 2, uint32_t(entries.size()));
    b.resize(4 + entries.size() * 89, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = 4 + i * 89;
        Put16(b, e, uint32_t(entries[i].first));
        Put32(b, e + 2, uint32_t(entries[i].second.size()));
        Put32(b, e + 6, uint32_t(b.size()));
        const char* name = entries[i].first == 8 ? "DIB" : "Text";
        for (size_t k = 0; name[k]; ++k)
            b[e + 10 + k] = uint8_t(name[k]);
        b = Concat(b, entries[i].second);
    }
    return b;
}

Bytes TextEntry() {
    const std::string t = "clipboard text";
    return Bytes(t.begin(), t.end());
}

// A bitmap info header.
Bytes Info(int width, int height, int bits, int compression, uint32_t colorsUsed = 0,
           int pels = 0) {
    Bytes b;
    Put32(b, 0, 40);
    Put32(b, 4, uint32_t(width));
    Put32(b, 8, uint32_t(height));
    Put16(b, 12, 1);
    Put16(b, 14, uint32_t(bits));
    Put32(b, 16, uint32_t(compression));
    Put32(b, 20, 0);
    Put32(b, 24, uint32_t(pels));
    Put32(b, 28, uint32_t(pels));
    Put32(b, 32, colorsUsed);
    Put32(b, 36, 0);
    return b;
}

// A colour picture as ImageMagick's BMP writer codes it; returns the packed bitmap
// (the file without its 14-byte file header) and ImageMagick's RGB pixels of it.
bool ImageMagickBitmap(const std::string& options, Bytes* dib, Bytes* rgb, int w, int h) {
    Bytes ppm;
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.assign(head.begin(), head.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ppm.insert(ppm.end(), {uint8_t(x * 7), uint8_t(y * 11), uint8_t((x + y) * 5)});
    TempFile in(ppm, "ppm");
    const std::string bmp = TempPath("bmp");
    const std::string raw = TempPath("rgb");
    if (!RunCommand("convert " + in.path() + " " + options + " bmp3:" + bmp + " 2>/dev/null") ||
        !RunCommand("convert " + bmp + " -depth 8 rgb:" + raw + " 2>/dev/null")) {
        return false;
    }
    const Bytes file = ReadAll(bmp);
    *rgb = ReadAll(raw);
    std::remove(bmp.c_str());
    std::remove(raw.c_str());
    if (file.size() < 14)
        return false;
    dib->assign(file.begin() + 14, file.end());
    return true;
}

// Our decoded pixels as red, green, blue bytes.
Bytes ToRgb(const Decoded& d) {
    Bytes out;
    for (int y = 0; y < d.header.biHeight; ++y) {
        const Bytes& r = d.rows[size_t(y)];
        for (int x = 0; x < d.header.biWidth; ++x) {
            if (d.header.biBitCount == 24) {
                out.insert(out.end(),
                           {r[size_t(x) * 3 + 2], r[size_t(x) * 3 + 1], r[size_t(x) * 3]});
                continue;
            }
            int idx = 0;
            switch (d.header.biBitCount) {
                case 1:
                    idx = (r[size_t(x / 8)] >> (7 - x % 8)) & 1;
                    break;
                case 4:
                    idx = (x & 1) ? r[size_t(x / 2)] & 15 : r[size_t(x / 2)] >> 4;
                    break;
                default:
                    idx = r[size_t(x)];
            }
            const ImgKitRgbQuad q = d.header.palette[idx];
            out.insert(out.end(), {q.red, q.green, q.blue});
        }
    }
    return out;
}

TEST(Clipboard, BitmapEntriesFromImageMagick) {
    if (!HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const struct {
        const char* name;
        const char* options;
        int bits;
    } cases[] = {
        {"8-bit RLE8", "-colors 64 -compress RLE", 8},
        {"8-bit uncompressed", "-colors 200 -compress None", 8},
        {"24-bit", "-type truecolor", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes dib, rgb;
        ASSERT_TRUE(ImageMagickBitmap(c.options, &dib, &rgb, 37, 23));
        const Bytes file = Clipboard({{1, TextEntry()}, {8, dib}});
        EXPECT_EQ(FileType(file), IMGTYPE_CLP);
        EXPECT_EQ(Pages(file), 1);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok()) << d.result;
        EXPECT_EQ(d.header.biBitCount, c.bits);
        EXPECT_EQ(ToRgb(d), rgb);
        EXPECT_EQ(Decode(file, 1).result, IMGERR_NOPAGE);
    }
}

TEST(Clipboard, OneBitPaletteTurnedRound) {
    // White, black palette; pixel rows bottom-up: bottom row 0xF0, top row 0x0F.
    Bytes dib = Info(8, 2, 1, 0, 0, 3937);
    dib = Concat(dib, {255, 255, 255, 0, 0, 0, 0, 0});
    dib = Concat(dib, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
    const Decoded d = Decode(Clipboard({{8, dib}}));
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.header.palette[0].red, 0);
    EXPECT_EQ(d.header.palette[1].red, 255);
    EXPECT_EQ(d.rows[0][0], 0xF0);  // top row: four white then four black pixels
    EXPECT_EQ(d.rows[1][0], 0x0F);
    EXPECT_EQ(d.header.biXPelsPerMeter, 99);
    EXPECT_EQ(d.header.biYPelsPerMeter, 99);
}

TEST(Clipboard, PaletteCountBeyondTheBitCountIsCut) {
    // 300 palette entries stored for a 1-bit bitmap: two are used, the rest skipped.
    Bytes dib = Info(8, 1, 1, 0, 300);
    Bytes pal(300 * 4, 0x40);
    pal[0] = pal[1] = pal[2] = 0;
    pal[4] = pal[5] = pal[6] = 255;
    dib = Concat(Concat(dib, pal), {0xA5, 0, 0, 0});
    const Decoded d = Decode(Clipboard({{8, dib}}));
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.rows[0][0], 0xA5);
    EXPECT_EQ(d.header.palette[1].green, 255);
}

TEST(Clipboard, SixteenBitsWidenToTwentyFour) {
    Bytes dib = Info(2, 1, 16, 0);
    dib = Concat(dib, {0x1F, 0x00, 0x00, 0x7C});  // pure blue, pure red
    const Decoded d = Decode(Clipboard({{8, dib}}));
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.header.biBitCount, 24);
    EXPECT_EQ(Bytes(d.rows[0].begin(), d.rows[0].begin() + 6), (Bytes{248, 0, 0, 0, 0, 248}));
}

TEST(Clipboard, RefusedFiles) {
    Bytes good =
        Concat(Info(8, 1, 8, 0, 2), {0, 0, 0, 0, 255, 255, 255, 0, 1, 0, 1, 0, 1, 0, 1, 0});
    Bytes bitfields = good;
    Put32(bitfields, 16, 3);
    Bytes rle4On8 = good;
    Put32(rle4On8, 16, 2);
    Bytes truncated = Clipboard({{8, good}});
    truncated.resize(truncated.size() - 30);
    Bytes shortDirectory = Clipboard({{1, TextEntry()}});
    Put16(shortDirectory, 2, 40);
    shortDirectory.resize(4 + 89 + 5);
    const struct {
        const char* name;
        Bytes file;
        int expected;
    } cases[] = {
        {"no bitmap entry", Clipboard({{1, TextEntry()}}), IMGERR_UNSUPPORTED},
        {"bit fields", Clipboard({{8, bitfields}}), IMGERR_READ},
        {"RLE4 on 8 bits", Clipboard({{8, rle4On8}}), IMGERR_READ},
        {"truncated info header", truncated, IMGERR_HEADER},
        {"directory beyond the file", shortDirectory, IMGERR_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.file).result, c.expected);
    }
    EXPECT_TRUE(Decode(Clipboard({{8, good}})).ok());
}

// ---- Scitex CT ----

Bytes Scitex(int separations, int width, int height, const std::function<int(int, int, int)>& px,
             const char* lines = nullptr) {
    Bytes b(2048, 0);
    const std::string name = "Scitex test image";  // the file's 80-byte name field
    std::copy(name.begin(), name.end(), b.begin());
    b[80] = 'C';
    b[81] = 'T';
    b[1024] = 'I';
    b[1025] = uint8_t(separations);
    const std::string units = "+.100000E+01  ";  // height and width in units
    std::copy(units.begin(), units.end(), b.begin() + 1028);
    std::copy(units.begin(), units.end(), b.begin() + 1042);
    char field[13];
    std::snprintf(field, sizeof field, "%12d", height);
    for (int i = 0; i < 12; ++i)
        b[size_t(1056 + i)] = uint8_t(lines ? lines[i] : field[i]);
    std::snprintf(field, sizeof field, "%12d", width);
    for (int i = 0; i < 12; ++i)
        b[size_t(1068 + i)] = uint8_t(field[i]);
    const int n = width + (width & 1);
    for (int y = 0; y < height; ++y)
        for (int s = 0; s < separations; ++s)
            for (int x = 0; x < n; ++x)
                b.push_back(x < width ? uint8_t(px(x, y, s)) : 0xEE);
    return b;
}

int Sample(int x, int y, int s) {
    return (x * 50 + y * 7 + s * 90) & 255;
}

TEST(ScitexCt, GreyAndRgbAgreeWithImageMagick) {
    for (int separations : {1, 3}) {
        SCOPED_TRACE(separations);
        const Bytes file = Scitex(separations, 3, 5, Sample);
        EXPECT_EQ(FileType(file), IMGERR_UNSUPPORTED);
        EXPECT_EQ(Pages(file), 1);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok()) << d.result;
        EXPECT_EQ(d.header.biBitCount, 8 * separations);
        EXPECT_EQ(d.header.biWidth, 3);
        Bytes expected;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 3; ++c)
                    expected.push_back(uint8_t(Sample(x, y, separations == 1 ? 0 : c)));
        EXPECT_EQ(ToRgb(d), expected);
        EXPECT_EQ(Decode(file, 1).result, IMGERR_NOPAGE);
        if (!HaveTool("convert"))
            continue;
        TempFile f(file, "sct");
        const std::string raw = TempPath("rgb");
        ASSERT_TRUE(RunCommand("convert " + f.path() + " -depth 8 rgb:" + raw + " 2>/dev/null"));
        EXPECT_EQ(ReadAll(raw), expected);
        std::remove(raw.c_str());
    }
}

TEST(ScitexCt, CmykAndNumberFields) {
    const Decoded cmyk = Decode(Scitex(4, 2, 1, Sample));
    ASSERT_TRUE(cmyk.ok()) << cmyk.result;
    EXPECT_EQ(cmyk.header.biBitCount, 32);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(cmyk.rows[0][size_t(4 + s)], 255 - Sample(1, 0, s));

    // Nine spaces and 2, 5, 0 read as 250 lines.
    const Decoded spaced = Decode(Scitex(1, 2, 250, Sample, "         250"));
    ASSERT_TRUE(spaced.ok()) << spaced.result;
    EXPECT_EQ(spaced.header.biHeight, 250);
    const Decoded inner = Decode(Scitex(1, 2, 250, Sample, "  2 5 0     "));
    ASSERT_TRUE(inner.ok()) << inner.result;
    EXPECT_EQ(inner.header.biHeight, 250);
}

TEST(ScitexCt, DetectionAndRefusals) {
    Bytes onlyC = Scitex(1, 2, 2, Sample);
    onlyC[81] = 'x';
    EXPECT_TRUE(Decode(onlyC).ok());
    Bytes neither = onlyC;
    neither[80] = 'x';
    EXPECT_EQ(Decode(neither).result, IMGERR_UNSUPPORTED);

    Bytes truncated = Scitex(3, 5, 4, Sample);
    truncated.resize(truncated.size() - 3);
    Bytes shortBlock = Scitex(1, 2, 2, Sample);
    shortBlock.resize(1100);
    const struct {
        const char* name;
        Bytes file;
        int expected;
    } cases[] = {
        {"two separations", Scitex(2, 2, 2, Sample), IMGERR_UNSUPPORTED},
        {"letters in a number", Scitex(1, 2, 2, Sample, "        12a "), IMGERR_READ},
        {"no lines", Scitex(1, 2, 0, Sample), IMGERR_READ},
        {"huge number", Scitex(1, 2, 2, Sample, "999999999999"), IMGERR_READ},
        {"truncated pixels", truncated, IMGERR_READ},
        {"short parameter block", shortBlock, IMGERR_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.file).result, c.expected);
    }
}

}  // namespace
}  // namespace vendortest
