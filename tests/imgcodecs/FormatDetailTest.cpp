// Details of single formats: detection codes, multi-page DCX, the DIB row decoders,
// stored JEDMICS tiles, two-colour RLE bitmaps, headerless CCITT row counting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/ImgKitFile.h"
#include "imaging/ccitt/CcittCoder.h"
#include "imaging/codecs/DibRows.h"
#include "imaging/codecs/StandardCodecs.h"
#include "tests/imgcodecs/CodecTestUtil.h"

using namespace codectest;

namespace {

class FormatDetail : public ::testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }
};

TEST_F(FormatDetail, EachWrittenTypeIsDetectedAsItsFormat) {
    struct Case {
        int type;
        int bits;
        int detected;
    };
    const Case cases[] = {
        {IMGTYPE_BMP, 8, IMGTYPE_BMP},  {IMGTYPE_BMP_RLE, 8, IMGTYPE_BMP},
        {IMGTYPE_DIB, 8, IMGTYPE_BMP},  {IMGTYPE_PCX, 8, IMGTYPE_PCX},
        {IMGTYPE_DCX, 8, IMGTYPE_DCX},  {IMGTYPE_CAL, 1, IMGTYPE_CAL},
        {IMGTYPE_JED, 1, IMGTYPE_JED},  {IMGTYPE_PNG, 8, IMGTYPE_PNG},
        {IMGTYPE_JPG, 24, IMGTYPE_JPG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        int image = MakePatternImage(64, 16, c.bits);
        const auto path = TempFile("detect_" + std::to_string(c.type));
        ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), c.type), 0);
        EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), c.detected);
        EXPECT_EQ(IMGLOW_get_pages(path.c_str()), 1);
        IMG_delete_bitmap(image);
    }
}

TEST_F(FormatDetail, DcxSavedOntoDcxAddsPages) {
    const auto path = TempFile("pages.dcx");
    std::filesystem::remove(path);
    const int bits[] = {1, 8, 24};
    int images[3];
    for (int i = 0; i < 3; ++i) {
        images[i] = MakePatternImage(50 + 10 * i, 20 + i, bits[i]);
        ASSERT_EQ(IMG_save_bitmap(images[i], path.c_str(), IMGTYPE_DCX), 0);
        EXPECT_EQ(IMGLOW_get_pages(path.c_str()), i + 1);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        int back = IMG_decompress_bitmap_page(path.c_str(), i);
        ASSERT_GE(back, 0);
        EXPECT_EQ(MaxColorDifference(images[i], back), 0);
        IMG_delete_bitmap(back);
        IMG_delete_bitmap(images[i]);
    }
    EXPECT_EQ(IMG_decompress_bitmap_page(path.c_str(), 3), IMGERR_NOPAGE);
}

TEST_F(FormatDetail, DcxWithAFullTableRefusesAPage) {
    const auto path = TempFile("full.dcx");
    std::filesystem::remove(path);
    int image = MakePatternImage(8, 2, 1);
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), IMGTYPE_DCX), 0);
    std::vector<uint8_t> bytes = ReadAll(path);
    // 1023 entries naming the one page.
    for (int i = 1; i < 1023; ++i) {
        std::memcpy(bytes.data() + 4 + 4 * i, bytes.data() + 4, 4);
    }
    WriteAll(path, bytes);
    EXPECT_EQ(IMG_save_bitmap(image, path.c_str(), IMGTYPE_DCX), IMGERR_UNSUPPORTED);
    EXPECT_EQ(ReadAll(path), bytes);
    IMG_delete_bitmap(image);
}

// Rows collected by index, as the clipboard reader's sink would store them.
struct Collected {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<int> order;
};

int Collect(const uint8_t* row, void* ctx, int index, int n) {
    auto* c = static_cast<Collected*>(ctx);
    if (index < 0 || size_t(index) >= c->rows.size()) {
        return IMGERR_READ;
    }
    c->rows[size_t(index)].assign(row, row + n);
    c->order.push_back(index);
    return 0;
}

TEST_F(FormatDetail, DibRowDecodersDeliverBottomRowFirst) {
    // An 8-pixel wide, 3-row 8-bit bitmap, stored bottom row first.
    ImgKitHeader h{};
    imgk_init_header(&h, 8, 3, 8, 0, 0);
    std::vector<uint8_t> plain;
    for (int r = 0; r < 3; ++r) {
        for (int x = 0; x < 8; ++x) {
            plain.push_back(uint8_t(10 * r + x));  // file row r is image row 2 - r
        }
    }
    {
        ImgKitFile f = ImgKitFile::FromMemory(plain.data(), int64_t(plain.size()));
        Collected c;
        c.rows.resize(3);
        ASSERT_EQ(imgk_dib_read_rows(&f, &h, Collect, &c), 0);
        EXPECT_EQ(c.order, (std::vector<int>{2, 1, 0}));
        EXPECT_EQ(c.rows[0][0], 20);
        EXPECT_EQ(c.rows[2][7], 7);
    }
    {
        // RLE8: row 0 (bottom) a run, row 1 a literal, then a delta past row 2's start.
        const std::vector<uint8_t> rle = {8, 5, 0, 0, 0, 4, 1, 2, 3, 4, 4,
                                          9, 0, 0, 0, 2, 3, 0, 2, 6, 0, 1};
        ImgKitFile f = ImgKitFile::FromMemory(rle.data(), int64_t(rle.size()));
        Collected c;
        c.rows.resize(3);
        ASSERT_EQ(imgk_dib_read_rle8(&f, &h, 0, Collect, &c), 0);
        EXPECT_EQ(c.rows[2], (std::vector<uint8_t>{5, 5, 5, 5, 5, 5, 5, 5}));
        EXPECT_EQ(c.rows[1], (std::vector<uint8_t>{1, 2, 3, 4, 9, 9, 9, 9}));
        EXPECT_EQ(c.rows[0], (std::vector<uint8_t>{0, 0, 0, 6, 6, 0, 0, 0}));
    }
    {
        // RLE4: one row of alternating indexes and a literal of three.
        ImgKitHeader h4{};
        imgk_init_header(&h4, 7, 1, 4, 0, 0);
        const std::vector<uint8_t> rle = {4, 0x12, 0, 3, 0xab, 0xc0, 0, 1};
        ImgKitFile f = ImgKitFile::FromMemory(rle.data(), int64_t(rle.size()));
        Collected c;
        c.rows.resize(1);
        ASSERT_EQ(imgk_dib_read_rle4(&f, &h4, 0, Collect, &c), 0);
        EXPECT_EQ(c.rows[0], (std::vector<uint8_t>{0x12, 0x12, 0xab, 0xc0}));
    }
    {
        // Data that stops without its end code is truncated.
        const std::vector<uint8_t> rle = {8, 5, 0, 0, 3};
        ImgKitFile f = ImgKitFile::FromMemory(rle.data(), int64_t(rle.size()));
        Collected c;
        c.rows.resize(3);
        EXPECT_EQ(imgk_dib_read_rle8(&f, &h, 0, Collect, &c), IMGERR_READ);
    }
}

TEST_F(FormatDetail, JedmicsStoresTilesThatCodingWouldEnlarge) {
    // Noise does not compress: its tiles are stored as bits.
    ImgKitHeader h{};
    imgk_init_header(&h, 1024, 600, 1, 300, 300);
    int image = IMG_create_bitmap(&h, 0xff);
    std::mt19937 rng(7);
    std::vector<uint8_t> row(size_t(imgk_row_bytes(1024, 1)));
    for (int y = 0; y < 600; ++y) {
        for (auto& b : row) {
            b = y < 300 ? uint8_t(rng()) : 0xff;
        }
        IMGLOW_put_row(image, y, row.data(), int(row.size()));
    }
    const auto path = TempFile("noise.c4");
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), IMGTYPE_JED), 0);
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 128u + 16u);
    EXPECT_EQ(bytes[128 + 1], 1) << "first tile stored";
    EXPECT_EQ(bytes[128 + 4 * 2 + 1], 0) << "white tile coded";
    EXPECT_EQ(bytes[36], 4);
    EXPECT_EQ(bytes[38] | (bytes[39] << 8), 300);
    int back = IMG_decompress_bitmap(path.c_str());
    ASSERT_GE(back, 0);
    EXPECT_EQ(MaxColorDifference(image, back), 0);
    IMG_delete_bitmap(back);
    IMG_delete_bitmap(image);
}

TEST_F(FormatDetail, TwoColourRleBitmapReadsAsOneBit) {
    int image = MakePatternImage(90, 12, 1);
    const auto path = TempFile("mono_rle.bmp");
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), IMGTYPE_BMP_RLE), 0);
    std::vector<uint8_t> bytes = ReadAll(path);
    EXPECT_EQ(bytes[28], 8);  // stored as RLE8
    EXPECT_EQ(bytes[30], 1);
    int back = IMG_decompress_bitmap(path.c_str());
    ASSERT_GE(back, 0);
    EXPECT_EQ(HeaderOf(back).biBitCount, 1);
    EXPECT_EQ(MaxColorDifference(image, back), 0);
    IMG_delete_bitmap(back);
    IMG_delete_bitmap(image);
}

TEST_F(FormatDetail, InvertedOneBitPaletteKeepsItsLookInFaxFormats) {
    // A 1-bit image whose entry 0 is white: fax-coded formats store the look, not the bits.
    ImgKitHeader h{};
    imgk_init_header(&h, 40, 4, 1, 200, 200);
    h.palette[0] = {255, 255, 255, 0};
    h.palette[1] = {0, 0, 0, 0};
    int image = IMG_create_bitmap(&h, 0);
    std::vector<uint8_t> row(4, 0);
    row[0] = 0xf0;  // four black pixels at the left
    IMGLOW_put_row(image, 1, row.data(), 4);
    for (int type : {IMGTYPE_CAL, IMGTYPE_JED, IMGTYPE_PCX}) {
        SCOPED_TRACE(type);
        const auto path = TempFile("inv_" + std::to_string(type));
        ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), type), 0);
        int back = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(back, 0);
        EXPECT_EQ(MaxColorDifference(image, back), 0);
        IMG_delete_bitmap(back);
    }
    IMG_delete_bitmap(image);
}

TEST_F(FormatDetail, FaxFormatsNeedOneBitImages) {
    int image = MakePatternImage(16, 4, 8);
    for (int type :
         {IMGTYPE_CAL, IMGTYPE_JED, IMGTYPE_G3, IMGTYPE_G4, IMGTYPE_G3_FO, IMGTYPE_G4_FO}) {
        const auto path = TempFile("eight_" + std::to_string(type));
        EXPECT_EQ(IMG_save_bitmap(image, path.c_str(), type), IMGERR_NEEDS_1BIT) << type;
        EXPECT_FALSE(std::filesystem::exists(path)) << type;
    }
    IMG_delete_bitmap(image);
}

// A bitmap whose data starts right after its info header carries no palette: its
// indexes read as grey levels; an OS/2 1.x header works the same way.
TEST_F(FormatDetail, BitmapWithoutPaletteReadsGrey) {
    auto le = [](std::vector<uint8_t>& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    };
    std::vector<uint8_t> b = {'B', 'M'};
    le(b, 58, 4);
    le(b, 0, 4);
    le(b, 54, 4);
    le(b, 40, 4);
    le(b, 4, 4);
    le(b, 1, 4);
    le(b, 1, 2);
    le(b, 8, 2);
    for (int i = 0; i < 6; ++i) {
        le(b, 0, 4);
    }
    b.insert(b.end(), {0, 85, 170, 255});
    int image = IMG_decompress_bitmap_memory(b.data(), int64_t(b.size()), 0);
    ASSERT_GE(image, 0);
    EXPECT_EQ(PixelColor(image, 1, 0).g, 85);
    EXPECT_EQ(PixelColor(image, 3, 0).r, 255);
    IMG_delete_bitmap(image);
}

// Hand-made bitmaps of the header variants other writers use: a top-down 24-bit
// bitmap, an OS/2 2.x header of 64 bytes, bit fields after a 40-byte header.
TEST_F(FormatDetail, BitmapHeaderVariants) {
    auto le = [](std::vector<uint8_t>& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    };
    // File header, then an info header of hsize bytes with the given fields.
    auto make = [&](uint32_t hsize, int32_t width, int32_t height, int bits, uint32_t comp,
                    const std::vector<uint8_t>& extra, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> b = {'B', 'M'};
        const uint32_t off = 14 + hsize + uint32_t(extra.size());
        le(b, off + uint32_t(data.size()), 4);
        le(b, 0, 4);
        le(b, off, 4);
        le(b, hsize, 4);
        le(b, uint32_t(width), 4);
        le(b, uint32_t(height), 4);
        le(b, 1, 2);
        le(b, uint32_t(bits), 2);
        le(b, comp, 4);
        while (b.size() < 14 + hsize) {
            b.push_back(0);
        }
        b.insert(b.end(), extra.begin(), extra.end());
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    {
        // Two rows, top row first: red then blue.
        std::vector<uint8_t> data = {0, 0, 255, 0, 255, 0, 0, 0};
        auto b = make(40, 1, -2, 24, 0, {}, data);
        int image = IMG_decompress_bitmap_memory(b.data(), int64_t(b.size()), 0);
        ASSERT_GE(image, 0);
        EXPECT_EQ(PixelColor(image, 0, 0).r, 255);
        EXPECT_EQ(PixelColor(image, 0, 1).b, 255);
        IMG_delete_bitmap(image);
    }
    {
        // OS/2 2.x: 64-byte header, 4-byte palette entries, 8 bits.
        std::vector<uint8_t> pal(256 * 4, 0);
        pal[4 * 7 + 1] = 200;  // entry 7 green
        auto b = make(64, 2, 1, 8, 0, pal, {7, 0, 0, 0});
        int image = IMG_decompress_bitmap_memory(b.data(), int64_t(b.size()), 0);
        ASSERT_GE(image, 0);
        EXPECT_EQ(PixelColor(image, 0, 0).g, 200);
        EXPECT_EQ(PixelColor(image, 1, 0).g, 0);
        IMG_delete_bitmap(image);
        // Its Huffman compression is not read.
        b = make(64, 2, 1, 1, 3, std::vector<uint8_t>(8, 0), {0, 0, 0, 0});
        EXPECT_EQ(IMG_decompress_bitmap_memory(b.data(), int64_t(b.size()), 0), IMGERR_UNSUPPORTED);
    }
    {
        // 16 bits, 5-6-5 masks after the header: pure green and pure red.
        std::vector<uint8_t> masks;
        le(masks, 0xf800, 4);
        le(masks, 0x07e0, 4);
        le(masks, 0x001f, 4);
        auto b = make(40, 2, 1, 16, 3, masks, {0xe0, 0x07, 0x00, 0xf8});
        int image = IMG_decompress_bitmap_memory(b.data(), int64_t(b.size()), 0);
        ASSERT_GE(image, 0);
        EXPECT_EQ(HeaderOf(image).biBitCount, 24);
        Rgb g = PixelColor(image, 0, 0), r = PixelColor(image, 1, 0);
        EXPECT_EQ(g.g, 255);
        EXPECT_EQ(g.r, 0);
        EXPECT_EQ(r.r, 255);
        EXPECT_EQ(r.b, 0);
        IMG_delete_bitmap(image);
    }
}

// The engine hands 1-bit rows with a header whose palette it never filled; the rows
// mean set bit = white in every format.
TEST_F(FormatDetail, RowSourceSaveWithAnUnfilledPalette) {
    struct Ctx {
        int width;
    } ctx{70};
    auto source = [](void* c, uint8_t* buf, int row, int n) {
        std::memset(buf, 0xff, size_t(n));
        if (row == 2) {
            buf[0] = 0x0f;  // four black pixels, then white
        }
        (void)c;
        return 0;
    };
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = 70;
    h.biHeight = 5;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biSizeImage = uint32_t(imgk_row_bytes(70, 1) * 5);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 300;
    for (int type : {IMGTYPE_BMP, IMGTYPE_BMP_RLE, IMGTYPE_DIB, IMGTYPE_PCX, IMGTYPE_DCX,
                     IMGTYPE_PNG, IMGTYPE_CAL, IMGTYPE_JED, IMGTYPE_JPG}) {
        SCOPED_TRACE(type);
        const auto path = TempFile("rowsource_" + std::to_string(type));
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(IMGLOW_save_bitmap(fd, &h, type, source, &ctx), 0);
        close(fd);
        int back = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(back, 0);
        Rgb black = PixelColor(back, 1, 2), white = PixelColor(back, 6, 2);
        Rgb other = PixelColor(back, 1, 0);
        EXPECT_LT(black.r + black.g + black.b, 60);
        EXPECT_GT(white.r + white.g + white.b, 700);
        EXPECT_GT(other.r + other.g + other.b, 700);
        IMG_delete_bitmap(back);
    }
}

// Headerless G3 data as fax machines and other coders lay it out: EOLs on byte
// boundaries or not, with or without the closing RTC, in both bit orders; a height of
// 0 counts the rows the data holds.
TEST_F(FormatDetail, RawG3VariantsAndRowCounting) {
    const int w = 300, h = 25;
    const size_t stride = (w + 7) / 8;
    std::vector<uint8_t> rows(stride * h, 0xff);
    for (int y = 0; y < h; ++y) {
        for (int x = y * 7; x < y * 7 + 40 && x < w; ++x) {
            rows[size_t(y) * stride + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
        }
    }
    for (int variant = 0; variant < 8; ++variant) {
        SCOPED_TRACE(variant);
        ccitt::Options opt;
        opt.scheme = ccitt::Scheme::T4OneD;
        opt.byteAlignEol = variant & 1;
        opt.endMarker = variant & 2;
        opt.lsbFirst = variant & 4;
        const std::vector<uint8_t> coded = ccitt::EncodeImage(rows.data(), w, h, stride, opt);
        for (int height : {h, 0}) {
            int gotHeight = -1;
            std::vector<uint8_t> got;
            const int rc = imgkit::codec::DecodeRawFax(
                coded, w, height, 200, false, opt.lsbFirst,
                [&](const imgkit::codec::ImageInfo& info) {
                    gotHeight = info.height;
                    return 0;
                },
                [&](const uint8_t* row, int) {
                    got.insert(got.end(), row, row + stride);
                    return 0;
                });
            ASSERT_EQ(rc, 0) << "height " << height;
            EXPECT_EQ(gotHeight, h);
            EXPECT_EQ(got, rows);
        }
    }
}

}  // namespace
