// Microsoft Paint, Dr. Halo CUT and GEM bit images: files from independent writers
// (PIL, netpbm) and files built from the layouts, checked against PIL, ImageMagick and
// netpbm where they read the format.
#include <gtest/gtest.h>

#include "VendorTestUtil.h"

namespace vendortest {
namespace {

bool HavePil() {
    // True only when python3 can import PIL; the tests that need it skip otherwise.
    return RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1");
}

// The pattern as a PBM (P4, set bit = black).
Bytes Pbm(const Pattern& p) {
    // The pattern bytes are taken as packed P4 rows of (width + 7) / 8 bytes, and each byte is
    // complemented, so a clear pattern bit becomes a black PBM pixel.
    const std::string head =
        "P4\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    Bytes b(head.begin(), head.end());
    for (uint8_t v : p.bits)
        b.push_back(uint8_t(~v));
    return b;
}

// Reads a PBM or PGM from a netpbm tool into one byte per pixel (PBM: 1 = black).
std::vector<uint8_t> NetpbmPixels(const Bytes& f, int* w, int* h) {
    // Starts after the two-byte magic; number skips any non-digits and then reads one decimal
    // value.
    size_t pos = 2;
    auto number = [&]() {
        while (pos < f.size() && (f[pos] < '0' || f[pos] > '9'))
            ++pos;
        int v = 0;
        while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9')
            v = v * 10 + (f[pos++] - '0');
        return v;
    };
    // Files shorter than three bytes give an empty result and leave *w and *h as they were.
    if (f.size() < 3)
        return {};
    const bool pbm = f[1] == '4';
    *w = number();
    *h = number();
    // A PGM header has a maximum value after the size, which is read and dropped.
    if (!pbm)
        number();
    // Steps over the single whitespace byte that ends the header.
    ++pos;
    std::vector<uint8_t> px;
    // Row length in bytes: eight pixels per byte for PBM and one for PGM, so 101 PBM pixels take
    // 13 bytes.
    const int rb = pbm ? (*w + 7) / 8 : *w;
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            const size_t at = pos + size_t(y) * size_t(rb) + size_t(pbm ? x / 8 : x);
            // Data shorter than the header promises gives an empty result.
            if (at >= f.size())
                return {};
            px.push_back(pbm ? uint8_t((f[at] >> (7 - x % 8)) & 1) : f[at]);
        }
    return px;
}

// PIL's pixels of a 1-bit file as 0 / 255 per pixel.
Bytes PilGrey(const std::string& path) {
    // The output file is read back and removed; the caller checks its size against width times
    // height.
    const std::string out = TempPath("raw");
    RunCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "open(sys.argv[2],'wb').write(Image.open(sys.argv[1]).convert('L').tobytes())\" " +
        path + " " + out);
    Bytes b = ReadAll(out);
    std::remove(out.c_str());
    return b;
}

// ---- Microsoft Paint ----

Bytes MspHeader(const char* key, int width, int height) {
    Bytes b(32, 0);
    for (int i = 0; i < 4; ++i)
        b[size_t(i)] = uint8_t(key[i]);
    Put16(b, 4, uint32_t(width));
    Put16(b, 6, uint32_t(height));
    // Header words XOR to zero (PIL checks this).
    uint32_t x = 0;
    // The twelve 16-bit words at offsets 0 to 22 are XORed and the result stored at 24, so the XOR
    // of all thirteen words is zero.
    for (size_t i = 0; i < 24; i += 2)
        x ^= uint32_t(b[i] | b[i + 1] << 8);
    Put16(b, 24, x);
    return b;
}

// Version 2 with every row coded whole (runs of 3 or more equal bytes, literals else).
Bytes MspV2(const Pattern& p) {
    // After the 32-byte header comes one 16-bit length per row, low byte first, then the coded
    // rows in order.
    Bytes head = MspHeader("LinS", p.width, p.height);
    const int rb = (p.width + 7) / 8;
    Bytes map, data;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* r = p.bits.data() + size_t(y) * size_t(rb);
        Bytes coded;
        int x = 0;
        while (x < rb) {
            int run = 1;
            // Runs of three or more equal bytes, up to 255, become 0, count, value: five 0xFF give
            // 00 05 FF.
            while (x + run < rb && r[x + run] == r[x] && run < 255)
                ++run;
            if (run >= 3) {
                coded.insert(coded.end(), {0, uint8_t(run), r[x]});
                x += run;
                continue;
            }
            int lit = 0;
            // Literals stop just before three equal bytes so that those start a run: 11 22 33
            // followed by five 0xFF gives 03 11 22 33.
            while (x + lit < rb && lit < 255) {
                int ahead = 1;
                while (x + lit + ahead < rb && r[x + lit + ahead] == r[x + lit] && ahead < 3)
                    ++ahead;
                if (ahead >= 3)
                    break;
                ++lit;
            }
            coded.push_back(uint8_t(lit));
            coded.insert(coded.end(), r + x, r + x + lit);
            x += lit;
        }
        map.push_back(uint8_t(coded.size()));
        map.push_back(uint8_t(coded.size() >> 8));
        data = Concat(data, coded);
    }
    return Concat(Concat(head, map), data);
}

TEST(MsPaint, Version1WrittenByPil) {
    if (!HavePil())
        GTEST_SKIP() << "PIL is not installed";
    // PIL converts the PBM to an MSP file; the size asserted below shows that its rows are stored
    // uncompressed.
    const Pattern p = MakePattern(20, 9);
    TempFile pbm(Pbm(p), "pbm");
    const std::string msp = TempPath("msp");
    ASSERT_TRUE(
        RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                   "Image.open(sys.argv[1]).save(sys.argv[2], 'MSP')\" " +
                   pbm.path() + " " + msp));
    const Bytes file = ReadAll(msp);
    std::remove(msp.c_str());
    ASSERT_EQ(file.size(), 32u + 3u * 9u);  // rows of 3 bytes in the file
    EXPECT_EQ(FileType(file), IMGTYPE_MSP);
    EXPECT_EQ(Pages(file), 1);
    const Decoded d = Decode(file);
    EXPECT_TRUE(SamePixels(d, p));
    EXPECT_EQ(d.rows[0].size(), 4u);  // and of 4 in the image
    EXPECT_EQ(Decode(file, 1).result, IMGERR_NOPAGE);
}

TEST(MsPaint, Version2AgreesWithPil) {
    const Pattern p = MakePattern(203, 31);
    const Bytes file = MspV2(p);
    EXPECT_EQ(FileType(file), IMGTYPE_MSP);
    const Decoded d = Decode(file);
    EXPECT_TRUE(SamePixels(d, p));
    // Only the PIL comparison needs PIL; our decode of 203-pixel rows (26 bytes, the last one
    // partly used) has already been checked.
    if (!HavePil())
        GTEST_SKIP() << "PIL is not installed";
    TempFile f(file, "msp");
    const Bytes pil = PilGrey(f.path());
    ASSERT_EQ(pil.size(), size_t(p.width) * size_t(p.height));
    // PIL's grey is 0 or 255 and is compared as zero against non-zero with our bit.
    bool same = true;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            same =
                same && (pil[size_t(y) * size_t(p.width) + size_t(x)] != 0) == (d.Bit(x, y) != 0);
    EXPECT_TRUE(same);
}

TEST(MsPaint, Version2RowCodes) {
    Bytes file = MspHeader("LinS", 64, 2);
    // Both entries of the row map are left as zero; the test expects the codes that follow to
    // decode anyway.
    file.resize(32 + 4, 0);
    // Row 0: three literals, then a run of five: 11 22 33 FF FF FF FF FF.
    // Row 1: two literals, then the end of the row: the rest stays from row 0.
    file = Concat(file, {0x03, 0x11, 0x22, 0x33, 0x00, 0x05, 0xFF, 0x02, 0xAA, 0xBB, 0x00, 0x00});
    const Decoded d = Decode(file);
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(Bytes(d.rows[0].begin(), d.rows[0].begin() + 8),
              (Bytes{0x11, 0x22, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(d.rows[1].begin(), d.rows[1].begin() + 8),
              (Bytes{0xAA, 0xBB, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(MsPaint, BadFiles) {
    Bytes shortHeader = MspHeader("DanM", 20, 3);
    // Cut to 20 of the 32 header bytes: refused as a header error.
    shortHeader.resize(20);
    // Version 1 rows of 20 pixels need 3 bytes each, 9 in all, but only 5 follow.
    Bytes truncatedV1 = Concat(MspHeader("DanM", 20, 3), Bytes(5, 0xFF));
    // A 4-byte row map, then a literal of 3 bytes with only one of them present.
    Bytes truncatedV2 = Concat(MspHeader("LinS", 64, 2), Bytes{0, 0, 0, 0, 0x03, 0x11});
    // A literal that runs past the row is cut at the row's end.
    Bytes longLiteral = Concat(MspHeader("LinS", 16, 1), Bytes{0, 0, 0xFF});
    // One row of 16 pixels is 2 bytes; the literal count 0xFF is followed by 255 bytes of 0x5A, of
    // which only the first 2 land in the row.
    longLiteral.resize(longLiteral.size() + 255, 0x5A);
    EXPECT_EQ(Decode(shortHeader).result, IMGERR_HEADER);
    EXPECT_EQ(Decode(truncatedV1).result, IMGERR_READ);
    EXPECT_EQ(Decode(truncatedV2).result, IMGERR_READ);
    // A zero width is refused with a read error even though the header is whole.
    EXPECT_EQ(Decode(MspHeader("DanM", 0, 3)).result, IMGERR_READ);
    const Decoded d = Decode(longLiteral);
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.rows[0][0], 0x5A);
    EXPECT_EQ(d.rows[0][1], 0x5A);
}

// ---- Dr. Halo CUT ----

// A grey picture of 8-bit indexes with the codes of the format; the first row is long
// enough for its count word to have two non-zero bytes.
struct Grey {
    // Pixels row by row, one index byte each; At reads px[y * width + x].
    int width, height;
    Bytes px;
    uint8_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

Grey MakeGrey(int width, int height) {
    Grey g{width, height, {}};
    // Odd 40-pixel bands hold 17 * (y % 5) + 3 across a row, giving long runs (40 bytes of 3 in
    // row 0); even bands step by 7 per pixel modulo 251, so they code as literals.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g.px.push_back(uint8_t((x / 40) % 2 ? 17 * (y % 5) + 3 : (x * 7 + y * 13) % 251));
    return g;
}

// Runs of three or more are 0x80 | n with one value, literals are n followed by n bytes, each with
// n at most 127; a 0 byte ends the row.
Bytes CutRow(const uint8_t* r, int n) {
    Bytes codes;
    int x = 0;
    while (x < n) {
        int run = 1;
        while (x + run < n && r[x + run] == r[x] && run < 127)
            ++run;
        if (run >= 3) {
            codes.insert(codes.end(), {uint8_t(0x80 | run), r[x]});
            x += run;
            continue;
        }
        int lit = 0;
        while (x + lit < n && lit < 127 &&
               !(x + lit + 2 < n && r[x + lit] == r[x + lit + 1] && r[x + lit] == r[x + lit + 2]))
            ++lit;
        codes.push_back(uint8_t(lit));
        codes.insert(codes.end(), r + x, r + x + lit);
        x += lit;
    }
    codes.push_back(0);
    return codes;
}

Bytes Cut(const Grey& g) {
    Bytes b;
    // Width, height and a zero word make the 6-byte header; each row then follows as its code
    // length in a 16-bit word and the codes.
    Put16(b, 0, uint32_t(g.width));
    Put16(b, 2, uint32_t(g.height));
    Put16(b, 4, 0);
    for (int y = 0; y < g.height; ++y) {
        const Bytes codes = CutRow(g.px.data() + size_t(y) * size_t(g.width), g.width);
        const size_t at = b.size();
        Put16(b, at, uint32_t(codes.size()));
        b = Concat(b, codes);
    }
    return b;
}

TEST(DrHaloCut, ReadAndAgreesWithImageMagick) {
    const Grey g = MakeGrey(640, 23);
    const Bytes file = Cut(g);
    // 640 pixels code to more than 255 bytes, so both bytes of the first count word are non-zero;
    // ShortFirstRowIsNotCut shows that the file type is not recognised when the high byte is zero.
    ASSERT_NE(file[6], 0);
    ASSERT_NE(file[7], 0);
    EXPECT_EQ(FileType(file), IMGTYPE_CUT);
    EXPECT_EQ(Pages(file), 1);
    const Decoded d = Decode(file);
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(d.header.biBitCount, 8);
    // Entry 200's green equals its index.
    EXPECT_EQ(d.header.palette[200].green, 200);
    bool same = true;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            same = same && d.rows[size_t(y)][size_t(x)] == g.At(x, y);
    EXPECT_TRUE(same);
    EXPECT_EQ(Decode(file, 1).result, IMGERR_NOPAGE);
    if (!HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempFile f(file, "cut");
    const std::string out = TempPath("gray");
    ASSERT_TRUE(RunCommand("convert " + f.path() + " -depth 8 gray:" + out + " 2>/dev/null"));
    const Bytes im = ReadAll(out);
    std::remove(out.c_str());
    // ImageMagick's grey output, one byte per pixel, must equal our indexes exactly.
    EXPECT_EQ(im, g.px);
}

TEST(DrHaloCut, CodesAndBounds) {
    Grey g = MakeGrey(640, 2);
    Bytes file = Cut(g);
    // Row 1 becomes a run byte 0x85 with 7 (five bytes of 7), then the end.
    Bytes row1 = {0x85, 7, 0};
    Bytes head(file.begin(), file.begin() + 6);
    // Row 0 spans its 2-byte count word plus the codes that word counts.
    const size_t row0Len = 2 + size_t(file[6] | file[7] << 8);
    // Row 0 kept as it is, then the count word 3 for the three bytes of row 1's codes.
    Bytes runFile = Concat(Bytes(file.begin(), file.begin() + ptrdiff_t(6 + row0Len)), {3, 0});
    runFile = Concat(runFile, row1);
    const Decoded d = Decode(runFile);
    ASSERT_TRUE(d.ok()) << d.result;
    // The bytes the codes do not reach keep the row before's values.
    EXPECT_EQ(Bytes(d.rows[1].begin(), d.rows[1].begin() + 6), (Bytes{7, 7, 7, 7, 7, g.At(5, 0)}));

    // Runs far past the row: refused, never written beyond the row.
    Bytes overflow = Bytes(file.begin(), file.begin() + ptrdiff_t(6 + row0Len));
    Bytes runs;
    // 200 runs of 127 bytes, 25400 bytes against a 640-byte row.
    for (int i = 0; i < 200; ++i)
        runs.insert(runs.end(), {0xFF, 0x11});
    Put16(overflow, overflow.size(), uint32_t(runs.size()));
    overflow = Concat(overflow, runs);
    EXPECT_EQ(Decode(overflow).result, IMGERR_READ);

    // A short overrun inside twice the row is cut at the row's end.
    Bytes clipped = Bytes(file.begin(), file.begin() + ptrdiff_t(6 + row0Len));
    // Five runs of 127 give 635 bytes, and a literal of 127 bytes of 0x33 reaches 762, inside
    // twice the 640-byte row; bytes 635 to 639 become 0x33 and the rest is dropped.
    Bytes two = {0xFF, 0x22, 0xFF, 0x22, 0xFF, 0x22, 0xFF, 0x22, 0xFF, 0x22, 0x7F};
    two.resize(two.size() + 127, 0x33);
    Put16(clipped, clipped.size(), uint32_t(two.size()));
    clipped = Concat(clipped, two);
    const Decoded c = Decode(clipped);
    ASSERT_TRUE(c.ok()) << c.result;
    EXPECT_EQ(c.rows[1][0], 0x22);
    EXPECT_EQ(c.rows[1][639], 0x33);

    Bytes truncated = file;
    // The last 10 bytes of row 1's codes are missing.
    truncated.resize(file.size() - 10);
    EXPECT_EQ(Decode(truncated).result, IMGERR_READ);
}

TEST(DrHaloCut, ShortFirstRowIsNotCut) {
    const Grey g = MakeGrey(100, 2);  // first row codes fewer than 256 bytes
    const Bytes file = Cut(g);
    // The first count word's high byte is zero for this shorter row.
    ASSERT_EQ(file[7], 0);
    EXPECT_NE(FileType(file), IMGTYPE_CUT);
}

// ---- GEM bit image ----

Bytes GemHeader(int planes, int width, int height, int words = 8, int patternLength = 1,
                int selector = 0) {
    Bytes b;
    // Big-endian words: version 1, header length in words, planes, pattern length, pixel size 85
    // by 85, width and height; the ninth word, the selector, is written only for 9-word headers.
    PutBe16(b, 0, 1);
    PutBe16(b, 2, uint32_t(words));
    PutBe16(b, 4, uint32_t(planes));
    PutBe16(b, 6, uint32_t(patternLength));
    PutBe16(b, 8, 85);
    PutBe16(b, 10, 85);
    PutBe16(b, 12, uint32_t(width));
    PutBe16(b, 14, uint32_t(height));
    if (words == 9)
        PutBe16(b, 16, uint32_t(selector));
    return b;
}

TEST(GemImg, WrittenByNetpbmAndAgreesWithGemtopnm) {
    // pbmtogem writes the file and gemtopnm reads it back, so both tools must be present.
    if (!HaveTool("pbmtogem") || !HaveTool("gemtopnm"))
        GTEST_SKIP() << "netpbm is not installed";
    const Pattern p = MakePattern(101, 37);
    TempFile pbm(Pbm(p), "pbm");
    const std::string img = TempPath("img");
    ASSERT_TRUE(RunCommand("pbmtogem " + pbm.path() + " > " + img + " 2>/dev/null"));
    const Bytes file = ReadAll(img);
    EXPECT_EQ(FileType(file), IMGTYPE_IMG);
    EXPECT_EQ(Pages(file), 1);
    const Decoded d = Decode(file);
    EXPECT_TRUE(SamePixels(d, p));
    const std::string pnm = TempPath("pnm");
    ASSERT_TRUE(RunCommand("gemtopnm " + img + " > " + pnm + " 2>/dev/null"));
    int w = 0, h = 0;
    const std::vector<uint8_t> px = NetpbmPixels(ReadAll(pnm), &w, &h);
    std::remove(pnm.c_str());
    std::remove(img.c_str());
    ASSERT_EQ(w, p.width);
    ASSERT_EQ(h, p.height);
    // In netpbm's PBM a set pixel is black, while a set bit in our decoded rows compares equal to
    // a 0, white, pixel.
    bool same = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            same = same && px[size_t(y * w + x)] == (d.Bit(x, y) ? 0 : 1);
    EXPECT_TRUE(same);
    EXPECT_EQ(Decode(file, 1).result, IMGERR_NOPAGE);
}

TEST(GemImg, PlanesAndPalettes) {
    struct Case {
        const char* name;
        int planes;
        int words;
        int selector;
        Bytes line;  // codes of one scan line, 8 pixels wide
        Bytes row;   // expected first row bytes
        int entry;   // palette entry checked
        ImgKitRgbQuad colour;
    };
    // Line codes: 0x80, n introduces n literal bytes; any other byte except 0 fills (byte & 0x7F)
    // bytes with 0xFF when bit 7 is set and 0x00 otherwise, so 0x84 gives four 0xFF bytes, one per
    // plane of this 8-pixel line.
    const std::vector<Case> cases = {
        {"4 planes all set", 4, 8, 0, {0x84}, {0x00, 0x00, 0x00, 0x00}, 15, {255, 255, 255, 0}},
        {"4 planes none set", 4, 8, 0, {0x04}, {0xFF, 0xFF, 0xFF, 0xFF}, 1, {0, 0, 128, 0}},
        {"4 planes plane 0 only",
         4,
         8,
         0,
         {0x81, 0x03},
         {0xEE, 0xEE, 0xEE, 0xEE},
         6,
         {128, 128, 0, 0}},
        {"4 planes grey",
         4,
         9,
         0x80,
         {0x80, 4, 0xF0, 0x00, 0x00, 0x00},
         {0xEE, 0xEE, 0xFF, 0xFF},
         14,
         {224, 224, 224, 0}},
        {"8 planes plane 7 only",
         8,
         8,
         0,
         {0x07, 0x81},
         {254, 254, 254, 254, 254, 254, 254, 254},
         254,
         {254, 254, 254, 0}},
        {"8 planes plane 0 only",
         8,
         8,
         0,
         {0x81, 0x07},
         {127, 127, 127, 127, 127, 127, 127, 127},
         0,
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Concat(GemHeader(c.planes, 8, 1, c.words, 1, c.selector), c.line);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok()) << d.result;
        EXPECT_EQ(d.header.biBitCount, c.planes);
        // The expected rows show each index as the complement of its plane bits: with 4 planes,
        // plane 0 weighs 1 (plane 0 only gives 14, 0xEE); with 8 planes, plane 0 weighs 128 (127)
        // and plane 7 weighs 1 (254). In the grey case the literal F0 00 00 00 sets plane 0 for
        // the first four pixels only.
        EXPECT_EQ(Bytes(d.rows[0].begin(), d.rows[0].begin() + ptrdiff_t(c.row.size())), c.row);
        const ImgKitRgbQuad q = d.header.palette[c.entry];
        EXPECT_EQ(q.red, c.colour.red);
        EXPECT_EQ(q.green, c.colour.green);
        EXPECT_EQ(q.blue, c.colour.blue);
    }
}

TEST(GemImg, ReplicationPatternsAndBounds) {
    // Line 0 three times, line 1 once (the last row), then a replication past the end.
    Bytes file =
        Concat(GemHeader(1, 16, 5, 8, 2), {0, 0, 0xFF, 3, 0x80, 2, 0x0F, 0xF0,  // rows 0-2
                                           0, 1, 0xAA, 0x55,       // row 3: pattern once
                                           0, 0, 0xFF, 4, 0x82});  // row 4, three copies dropped
    // One plane's bits come out complemented: the literal 0F F0 reads back as F0 0F and the
    // pattern AA 55 as 55 AA. 0, 0, 0xFF, n repeats the next line n times, and 0, n, followed by
    // pattern-length bytes repeats that pattern n times.
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok()) << d.result;
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(d.rows[size_t(y)][0], 0xF0);
        EXPECT_EQ(d.rows[size_t(y)][1], 0x0F);
    }
    EXPECT_EQ(d.rows[3][0], 0x55);
    EXPECT_EQ(d.rows[3][1], 0xAA);
    // Row 4 is the solid 0x82 (two 0xFF bytes) complemented; only one of its four copies fits.
    EXPECT_EQ(d.rows[4][0], 0x00);

    // Pattern repeats and solid runs far past the line are cut at its end.
    Bytes big = Concat(GemHeader(1, 16, 2, 8, 3), {0, 0xFF, 1, 2, 3, 0xFF, 0x7F});
    d = Decode(big);
    ASSERT_TRUE(d.ok()) << d.result;
    // The pattern 01 02 03 repeated 255 times is cut at the 2-byte line and complemented, so byte
    // 0 is 0xFE; the solid run of 127 0xFF bytes fills row 1 with 0x00.
    EXPECT_EQ(d.rows[0][0], 0xFE);
    EXPECT_EQ(d.rows[1][0], 0x00);

    // A header without data is a header error; 64 pixels by 4 rows need 32 bytes, but the two
    // solid codes give 16; a pattern length of 60000 finds only 2 bytes after its count.
    const struct {
        const char* name;
        Bytes file;
        int expected;
    } bad[] = {
        {"three planes", Concat(GemHeader(3, 8, 1), {0x83}), IMGERR_UNSUPPORTED},
        {"no data", GemHeader(1, 8, 1), IMGERR_HEADER},
        {"truncated", Concat(GemHeader(1, 64, 4), {0x88, 0x88}), IMGERR_READ},
        {"long pattern cut short", Concat(GemHeader(1, 64, 1, 8, 60000), {0, 1, 2, 3}),
         IMGERR_READ},
        {"zero width", Concat(GemHeader(1, 0, 1), {0x83}), IMGERR_READ},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.file).result, c.expected);
    }
}

}  // namespace
}  // namespace vendortest
