// Photo CD image pacs built from the layout: the three stored resolutions against
// ImageMagick's luma, the colour conversion, the interpolated resolutions with
// residuals, pages, orientation and files without the higher resolutions.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "VendorTestUtil.h"

namespace vendortest {
namespace {

// The chroma bytes written for every stored pixel pair. With them Convert(128, 156, 137) gives 174
// in all three channels, as ColourConversion checks, so a decoded pixel's blue byte alone gives
// back its luma.
constexpr int kNeutralC1 = 156;
constexpr int kNeutralC2 = 137;

// Depends on both coordinates, so a swapped or shifted row or column changes the value: Luma(2, 0)
// = 26 and Luma(0, 1) = 25.
int Luma(int x, int y) {
    return (x * 3 + y * 5) % 150 + 20;  // 20..169: no clamping of blue
}

// Saturates to 0..255: -3 gives 0 and 300 gives 255.
uint8_t ClampByte(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The conversion of one PhotoYCC sample into blue, green, red.
std::array<uint8_t, 3> Convert(int y, int c1, int c2) {
    // Fixed point with 12 fractional bits: 2048 is half of 4096, so each final shift rounds to
    // nearest. With Y = 128 and neutral chroma, blue is (714240 + 1417260 - 1417185) >> 12 = 174.
    const int l = 5564 * y + 2048;
    return {ClampByte((l + 9085 * c1 - 1417185) >> 12),
            ClampByte((l + 274934 - 1762 * c1 + 520268 - 3798 * c2) >> 12),
            ClampByte((l + 7461 * c2 - 1022138) >> 12)};
}

// Packs bits most significant first; n counts bits written, and a zero byte is appended each time
// n reaches a byte boundary, so out always holds (n + 7) / 8 bytes.
struct BitWriter {
    Bytes out;
    int n = 0;
    void Put(uint32_t bits, int count) {
        // Emits the low count bits of bits from the highest down: Put(6, 3) writes 1, 1, 0.
        for (int i = count - 1; i >= 0; --i) {
            if (n % 8 == 0)
                out.push_back(0);
            if ((bits >> i) & 1)
                out.back() |= uint8_t(0x80 >> (n % 8));
            ++n;
        }
    }
};

// Residual rows: sync, 24 header bits, then one code per sample: 0 = residual 0, 110 =
// +5, 111 = -3; the first sample of row 0 gets +5, of row 1 -3.
Bytes ResidualStream(int rows, int samples) {
    BitWriter w;
    for (int r = 0; r < rows; ++r) {
        w.Put(0xFFFF, 16);
        w.Put(0, 24);
        // Row 0's first code is 6 in three bits (110, +5) and row 1's is 7 (111, -3); every later
        // row starts with a single 0 bit.
        w.Put(r == 0 ? 6 : r == 1 ? 7 : 0, r < 2 ? 3 : 1);
        for (int i = 1; i < samples; ++i)
            w.Put(0, 1);
    }
    w.Put(0, 16);
    return w.out;
}

Bytes HuffmanTable() {
    // One count byte, then 4-byte entries: code length minus one (0 for the one-bit code 0, 2 for
    // the three-bit codes), the code left-aligned in a big-endian 16-bit word (0xC000 is 110...),
    // and the value as a signed byte (0xFD is -3). The rest, up to 46 entries, is zero-filled.
    Bytes t = {3};
    t.insert(t.end(), {0, 0x00, 0x00, 0});     // 0: residual 0
    t.insert(t.end(), {2, 0xC0, 0x00, 5});     // 110: +5
    t.insert(t.end(), {2, 0xE0, 0x00, 0xFD});  // 111: -3
    t.resize(1 + 46 * 4, 0);
    return t;
}

void Put(Bytes& b, size_t pos, const Bytes& data) {
    // Grows b with zeros first, so residual data can be written past the 786432 bytes that hold
    // the stored resolutions.
    if (b.size() < pos + data.size())
        b.resize(pos + data.size(), 0);
    std::copy(data.begin(), data.end(), b.begin() + ptrdiff_t(pos));
}

// An image pac: the three stored resolutions (luma pattern, neutral chroma), and
// optionally the 4Base and 16Base residuals.
Bytes PhotoCd(bool fourBase, bool sixteenBase, int orientation = 0) {
    // 786432 bytes is 384 sectors of 2048; Base at 196608, with 256 row pairs of 768 + 768 + 384 +
    // 384 bytes, ends exactly there.
    Bytes b(786432, 0);
    b[0] = b[1] = b[2] = b[3] = 0xFF;
    const std::string ipi = "PCD_IPI";
    std::copy(ipi.begin(), ipi.end(), b.begin() + 2048);
    b[3586] = uint8_t(orientation);
    const struct {
        size_t pos;
        int w;
    } stored[] = {{8192, 192}, {47104, 384}, {196608, 768}};
    for (const auto& s : stored) {
        size_t at = s.pos;
        // Each pair of rows stores two luma rows of w bytes, then w / 2 C1 and w / 2 C2 bytes
        // shared by the pair; w / 3 pairs give the 2w/3 rows checked later (192 wide: 64 pairs,
        // 128 rows).
        for (int pair = 0; pair < s.w / 3; ++pair) {
            for (int r = 0; r < 2; ++r)
                for (int x = 0; x < s.w; ++x)
                    b[at++] = uint8_t(Luma(x, pair * 2 + r));
            for (int x = 0; x < s.w / 2; ++x)
                b[at++] = kNeutralC1;
            for (int x = 0; x < s.w / 2; ++x)
                b[at++] = kNeutralC2;
        }
    }
    if (fourBase) {
        // Table at sector 388 and residuals at sector 389: 1024 rows of 1536 samples, the 4Base
        // luma size.
        Put(b, 794624, HuffmanTable());
        Put(b, 796672, ResidualStream(1024, 1536));
    }
    if (sixteenBase) {
        // The first sector past everything written so far, past the 4Base residuals when they are
        // present. It is stored big-endian in bytes 3587 and 3588, and the 16Base table and
        // residuals go 12 and 14 sectors after it.
        const size_t sector = (b.size() + 2047) / 2048;
        b[3587] = uint8_t(sector >> 8);
        b[3588] = uint8_t(sector);
        Put(b, (sector + 12) * 2048, HuffmanTable());
        Put(b, (sector + 14) * 2048, ResidualStream(2048, 3072));
    }
    return b;
}

// The luma that our blue value stands for (the conversion is strictly increasing in Y
// with neutral chroma).
int LumaOfBlue(uint8_t blue) {
    // Since 5564 exceeds 4096, blue rises by at least one per luma step, so the first match is the
    // only one; a byte no luma reaches gives -1, which never equals a pattern value.
    for (int y = 0; y < 256; ++y)
        if (Convert(y, kNeutralC1, kNeutralC2)[0] == blue)
            return y;
    return -1;
}

TEST(PhotoCd, StoredResolutionsAgreeWithImageMagickLuma) {
    const Bytes file = PhotoCd(false, false);
    EXPECT_EQ(FileType(file), IMGTYPE_PCD);
    // Five pages are reported even though this pac has no 4Base or 16Base data; the last test
    // shows pages 3 and 4 are then refused.
    EXPECT_EQ(Pages(file), 5);
    TempFile f(file, "pcd");
    const struct {
        int page;
        int w;
        const char* size;
    } cases[] = {{0, 768, "768x512"}, {1, 384, "384x256"}, {2, 192, "192x128"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const Decoded d = Decode(file, c.page);
        ASSERT_TRUE(d.ok()) << d.result;
        ASSERT_EQ(d.header.biWidth, c.w);
        ASSERT_EQ(d.header.biHeight, c.w * 2 / 3);
        EXPECT_EQ(d.header.biBitCount, 24);
        // Collected into one flag so a mismatch gives one failure, not one per pixel.
        bool same = true;
        for (int y = 0; y < d.header.biHeight; ++y)
            for (int x = 0; x < c.w; ++x)
                same = same && LumaOfBlue(d.rows[size_t(y)][size_t(x) * 3]) == Luma(x, y);
        EXPECT_TRUE(same);
        // Only the ImageMagick comparison is skipped when convert is missing; the pattern check
        // for this page has already run.
        if (!HaveTool("convert"))
            continue;
        const std::string raw = TempPath("gray");
        // ImageMagick reads the pac at the given size; its red channel, taken as grey, is compared
        // with the luma recovered from our blue bytes.
        ASSERT_TRUE(RunCommand(std::string("convert -size ") + c.size + " " + f.path() +
                               " -set colorspace sRGB -channel R -separate -depth 8 gray:" + raw +
                               " 2>/dev/null"));
        const Bytes im = ReadAll(raw);
        std::remove(raw.c_str());
        ASSERT_EQ(im.size(), size_t(c.w) * size_t(c.w * 2 / 3));
        bool agree = true;
        for (int y = 0; y < d.header.biHeight; ++y)
            for (int x = 0; x < c.w; ++x)
                agree = agree && LumaOfBlue(d.rows[size_t(y)][size_t(x) * 3]) ==
                                     im[size_t(y) * size_t(c.w) + size_t(x)];
        EXPECT_TRUE(agree);
    }
}

TEST(PhotoCd, ColourConversion) {
    EXPECT_EQ(Convert(128, 156, 137), (std::array<uint8_t, 3>{174, 174, 174}));
    Bytes file = PhotoCd(false, false);
    file[8192] = 128;                    // Base/16 row 0, pixel 0: grey
    // In Base/16 the C1 row follows two luma rows of 192 bytes; its byte 1 serves pixels 2 and 3,
    // and the C2 row starts 96 bytes later.
    file[8192 + 192 * 2 + 1] = 200;      // pixel 2's C1
    file[8192 + 192 * 2 + 96 + 1] = 50;  // pixel 2's C2
    const Decoded d = Decode(file, 2);
    ASSERT_TRUE(d.ok()) << d.result;
    EXPECT_EQ(Bytes(d.rows[0].begin(), d.rows[0].begin() + 3), (Bytes{174, 174, 174}));
    const auto c = Convert(Luma(2, 0), 200, 50);
    // Pixel 2's three bytes start at offset 6 in the 24-bit row.
    EXPECT_EQ(Bytes(d.rows[0].begin() + 6, d.rows[0].begin() + 9), (Bytes{c[0], c[1], c[2]}));
}

// The expected upsampled luma of Base row r at 4Base width.
std::vector<int> UpBase(int r) {
    // Even columns copy the Base sample and odd ones average it with its right neighbour, rounding
    // up; the last odd column has no neighbour and copies. Row 0: Luma(0, 0) = 20 and Luma(1, 0) =
    // 23, so out[1] = (20 + 23 + 1) >> 1 = 22.
    std::vector<int> out(1536);
    for (int k = 0; k < 768; ++k) {
        out[size_t(2 * k)] = Luma(k, r);
        out[size_t(2 * k + 1)] = k + 1 < 768 ? (Luma(k, r) + Luma(k + 1, r) + 1) >> 1 : Luma(k, r);
    }
    return out;
}

TEST(PhotoCd, FourBaseWithResiduals) {
    const Bytes file = PhotoCd(true, false);
    const Decoded d = Decode(file, 3);
    ASSERT_TRUE(d.ok()) << d.result;
    ASSERT_EQ(d.header.biWidth, 1536);
    ASSERT_EQ(d.header.biHeight, 1024);
    auto lumaAt = [&](int x, int y) { return LumaOfBlue(d.rows[size_t(y)][size_t(x) * 3]); };
    const std::vector<int> r0 = UpBase(0), r1 = UpBase(1);
    EXPECT_EQ(lumaAt(0, 0), r0[0] + 5);
    EXPECT_EQ(lumaAt(1, 0), r0[1]);
    // Odd 4Base rows are the rounded mean of the Base rows above and below, here with row 1's -3
    // residual on its first sample only.
    EXPECT_EQ(lumaAt(0, 1), ((r0[0] + r1[0] + 1) >> 1) - 3);
    EXPECT_EQ(lumaAt(7, 1), (r0[7] + r1[7] + 1) >> 1);
    // The last rows: the last Base row stands for the row below it.
    const std::vector<int> last = UpBase(511);
    bool same = true;
    for (int x = 0; x < 1536; ++x)
        same = same && lumaAt(x, 1022) == last[size_t(x)] && lumaAt(x, 1023) == last[size_t(x)];
    EXPECT_TRUE(same);
}

TEST(PhotoCd, SixteenBase) {
    const Bytes file = PhotoCd(true, true);
    const Decoded d = Decode(file, 4);
    ASSERT_TRUE(d.ok()) << d.result;
    ASSERT_EQ(d.header.biWidth, 3072);
    ASSERT_EQ(d.header.biHeight, 2048);
    auto lumaAt = [&](int x, int y) { return LumaOfBlue(d.rows[size_t(y)][size_t(x) * 3]); };
    const std::vector<int> r0 = UpBase(0);
    // Row 0: 4Base row 0 (+5 at 0) upsampled, then the 16Base residual +5.
    EXPECT_EQ(lumaAt(0, 0), r0[0] + 5 + 5);
    // Even 16Base columns copy 4Base columns: column 2 is 4Base column 1, which had no residual.
    EXPECT_EQ(lumaAt(2, 0), r0[1]);
    const std::vector<int> last = UpBase(511);
    // The bottom 16Base row comes from 4Base row 1023, itself Base row 511 upsampled, and column
    // 3071 copies 4Base column 1535 because no column lies to its right.
    EXPECT_EQ(lumaAt(0, 2047), last[0]);
    EXPECT_EQ(lumaAt(3071, 2047), last[1535]);
}

TEST(PhotoCd, PagesOrientationAndMissingResolutions) {
    const Bytes three = PhotoCd(false, false);
    // Without 4Base data pages 3 and 4 are refused, and page 5 lies past the five pages reported.
    EXPECT_EQ(Decode(three, 3).result, IMGERR_NOPAGE);
    EXPECT_EQ(Decode(three, 4).result, IMGERR_NOPAGE);
    EXPECT_EQ(Decode(three, 5).result, IMGERR_NOPAGE);
    const Bytes four = PhotoCd(true, false);
    EXPECT_EQ(Decode(four, 4).result, IMGERR_NOPAGE);
    Bytes truncated = three;
    // 300000 bytes cut Base (196608 up to 786432) short but leave Base/16 (8192 up to 45056)
    // whole, so page 0 fails to read and page 2 still decodes.
    truncated.resize(300000);
    EXPECT_EQ(Decode(truncated, 0).result, IMGERR_READ);
    EXPECT_TRUE(Decode(truncated, 2).ok());
    // The byte at offset 3586: values 0, 1, 2 and 7 give 0, 270, 180 and 90 degrees.
    for (auto [byte, degrees] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 270}, {2, 180}, {7, 90}}) {
        TempFile f(PhotoCd(false, false, byte));
        EXPECT_EQ(IMGLOW_get_image_orientation(f.path().c_str()), degrees) << byte;
    }
}

}  // namespace
}  // namespace vendortest
