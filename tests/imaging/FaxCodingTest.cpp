// The library's CCITT coding for the codecs: our streams decode in libtiff, and back.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/ImgKitCodec.h"
#include "imaging/ImgKitFile.h"

namespace {

// 203 is not a multiple of 8, so every row ends in padding bits that the coders must ignore.
constexpr int kWidth = 203;
constexpr int kHeight = 61;
// Bytes per 1-bit row as the library lays them out; rows in every buffer here lie this far apart.
const int kRowBytes = static_cast<int>(imgk_row_bytes(kWidth, 1));

// Rows with set bit = white: lines, a diagonal and runs of many lengths.
std::vector<uint8_t> Rows() {
    // Starting all white, 0xFF, keeps the padding bits set.
    std::vector<uint8_t> rows(static_cast<size_t>(kRowBytes) * kHeight, 0xFF);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool ink = x == y * 3 || y % 13 == 0 || (x / (1 + y % 9)) % 3 == 1;
            if (ink) {
                // The leftmost pixel is the high bit of its byte: x = 9 clears 0x40 in byte 1.
                rows[static_cast<size_t>(y) * kRowBytes + x / 8] &=
                    static_cast<uint8_t>(~(0x80 >> (x % 8)));
            }
        }
        // Padding bits past the width are white too.
    }
    return rows;
}

// Row source for the encoders: copies row `row` from the vector passed as context; returning 0
// lets the encoder go on.
int SourceRows(void* context, uint8_t* buffer, int row, int bytes) {
    const auto* rows = static_cast<const std::vector<uint8_t>*>(context);
    std::memcpy(buffer, rows->data() + static_cast<size_t>(row) * kRowBytes,
                static_cast<size_t>(bytes));
    return 0;
}

struct Collected {
    std::vector<uint8_t> rows = std::vector<uint8_t>(static_cast<size_t>(kRowBytes) * kHeight, 0);
    int count = 0;
};

// Row sink for the decoders: any row index outside the image or any size other than kRowBytes
// returns -99, so a decoder that misreports rows fails instead of writing out of range.
int SinkRows(const uint8_t* row, void* context, int index, int bytes) {
    auto* c = static_cast<Collected*>(context);
    if (index < 0 || index >= kHeight || bytes != kRowBytes) {
        return -99;
    }
    std::memcpy(c->rows.data() + static_cast<size_t>(index) * kRowBytes, row,
                static_cast<size_t>(bytes));
    ++c->count;
    return 0;
}

// Bits beyond the width do not count.
bool SameRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kRowBytes + x / 8;
            const int mask = 0x80 >> (x % 8);
            if ((a[at] & mask) != (b[at] & mask)) {
                return false;
            }
        }
    }
    return true;
}

// Swallows libtiff's messages, so a failing read shows up only as a test failure.
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// libtiff decodes a raw coded strip; rows come back with set bit = white.
std::vector<uint8_t> DecodeWithLibtiff(const std::vector<uint8_t>& coded, uint16_t compression,
                                       uint32_t group3Options, bool lsbFirst,
                                       const std::string& path) {
    // The coded bytes go in as the one raw strip of a new TIFF whose tags describe them; libtiff
    // decodes them when the file is read back.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With min-is-white, libtiff's decoded bits are set for black, so the copy below inverts them
    // back to set = white.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // The fill order must match the bit order the encoder used, or libtiff reads every byte
    // reversed.
    TIFFSetField(tif, TIFFTAG_FILLORDER, lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    if (compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, group3Options);
    }
    // One strip covers all 61 rows, so the whole coded stream is that strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(coded.data()),
                      static_cast<tmsize_t>(coded.size()));
    TIFFClose(tif);
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    // The quiet handlers apply only to the reading open.
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    tif = TIFFOpenExt(path.c_str(), "r", opts);
    TIFFOpenOptionsFree(opts);
    std::vector<uint8_t> rows(static_cast<size_t>(kRowBytes) * kHeight, 0);
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (int y = 0; y < kHeight; ++y) {
        // On the first failed row the loop stops; rows left at zero are all black, and SameRows
        // rejects them.
        if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) {
            ADD_FAILURE() << "libtiff failed at row " << y;
            break;
        }
        for (size_t i = 0; i < line.size(); ++i) {
            rows[static_cast<size_t>(y) * kRowBytes + i] = static_cast<uint8_t>(~line[i]);
        }
    }
    TIFFClose(tif);
    return rows;
}

struct Case {
    bool g4;
    int mode;
    int bitOrder;
    uint16_t compression;
    uint32_t group3Options;
};

TEST(FaxCoding, OurStreamsDecodeInLibtiffAndInOurs) {
    imgtest::ScratchDir dir;
    const std::vector<uint8_t> rows = Rows();
    // G4 and one-dimensional G3 in both bit orders, two-dimensional G3 in MSB order, and modified
    // Huffman, each paired with the matching libtiff compression and options.
    const Case cases[] = {
        {true, IMGK_FAX_T6, IMGK_FAX_MSB_FIRST, COMPRESSION_CCITTFAX4, 0},
        {true, IMGK_FAX_T6, IMGK_FAX_LSB_FIRST, COMPRESSION_CCITTFAX4, 0},
        {false, IMGK_FAX_T4_1D, IMGK_FAX_MSB_FIRST, COMPRESSION_CCITTFAX3, 0},
        {false, IMGK_FAX_T4_1D, IMGK_FAX_LSB_FIRST, COMPRESSION_CCITTFAX3, 0},
        {false, IMGK_FAX_T4_2D, IMGK_FAX_MSB_FIRST, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
        {false, IMGK_FAX_MH, IMGK_FAX_MSB_FIRST, COMPRESSION_CCITTRLE, 0},
    };
    ImgKitHeader h;
    imgk_init_header(&h, kWidth, kHeight, 1, 200, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.bitOrder));
        ImgKitFile out = ImgKitFile::Growing();
        // The encoder gets its own copy of the rows, and the original stays the reference.
        auto rowsCopy = rows;
        const int enc =
            c.g4 ? imgk_fax_encode_g4(&out, &h, SourceRows, &rowsCopy, c.bitOrder, c.mode)
                 : imgk_fax_encode_g3(&out, &h, SourceRows, &rowsCopy, c.bitOrder, c.mode);
        ASSERT_EQ(enc, 0);
        ASSERT_FALSE(out.buffer.empty());
        EXPECT_TRUE(SameRows(
            rows, DecodeWithLibtiff(out.buffer, c.compression, c.group3Options,
                                    c.bitOrder == IMGK_FAX_LSB_FIRST, dir.Path("ours.tif"))));
        // Back through our decoder, from a file and from memory.
        ImgKitFaxParams p;
        p.rows = kHeight;
        p.width = kWidth;
        p.mode = c.mode;
        p.bitOrder = c.bitOrder;
        // The first decode reads through a file view of the encoded buffer.
        ImgKitFile in =
            ImgKitFile::FromMemory(out.buffer.data(), static_cast<int64_t>(out.buffer.size()));
        Collected got;
        const int dec = c.g4 ? imgk_fax_decode_g4(nullptr, kHeight, 0, &p, &in, SinkRows, &got)
                             : imgk_fax_decode_g3(nullptr, kHeight, 0, &p, &in, SinkRows, &got);
        ASSERT_EQ(dec, 0);
        EXPECT_EQ(got.count, kHeight);
        EXPECT_TRUE(SameRows(rows, got.rows));
        // With the memory flag the decoder reads p.input directly, and no file is passed.
        p.mode |= IMGK_FAX_MEMORY;
        p.input = out.buffer.data();
        p.inputBytes = static_cast<int32_t>(out.buffer.size());
        Collected fromMemory;
        const int dec2 =
            c.g4 ? imgk_fax_decode_g4(nullptr, kHeight, 0, &p, nullptr, SinkRows, &fromMemory)
                 : imgk_fax_decode_g3(nullptr, kHeight, 0, &p, nullptr, SinkRows, &fromMemory);
        ASSERT_EQ(dec2, 0);
        EXPECT_TRUE(SameRows(rows, fromMemory.rows));
    }
}

TEST(FaxCoding, RefusesWhatItCannotCode) {
    ImgKitHeader h;
    // An 8-bit header cannot be fax coded.
    imgk_init_header(&h, 10, 10, 8, 0, 0);
    ImgKitFile out = ImgKitFile::Growing();
    EXPECT_EQ(imgk_fax_encode_g4(&out, &h, SourceRows, nullptr, IMGK_FAX_MSB_FIRST, IMGK_FAX_T6),
              IMGERR_NEEDS_1BIT);
    ImgKitFaxParams p;
    p.rows = 10;
    // A zero width makes decoding fail with a negative code.
    p.width = 0;
    p.mode = IMGK_FAX_T6;
    Collected c;
    EXPECT_LT(imgk_fax_decode_g4(nullptr, 10, 0, &p, &out, SinkRows, &c), 0);
    // Garbage decodes to an error or to rows, never past the buffer.
    const std::vector<uint8_t> junk(50, 0x00);
    p.width = kWidth;
    p.rows = kHeight;
    ImgKitFile in = ImgKitFile::FromMemory(junk.data(), static_cast<int64_t>(junk.size()));
    Collected j;
    const int r = imgk_fax_decode_g4(nullptr, kHeight, 0, &p, &in, SinkRows, &j);
    EXPECT_TRUE(r == 0 || r == IMGERR_READ);
}

TEST(CodecServices, TemporaryFileIsWrittenReopenedAndRemoved) {
    char name[512] = {};
    // Mode 0 creates the temporary file and writes its name into the buffer; mode 1 reopens that
    // name for reading only, where a write returns -1.
    ImgKitFile* f = imgk_temp_file(0, name, sizeof name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(imgk_write(f, "abc", 3), 3);
    imgk_close_file(f);
    ImgKitFile* r = imgk_temp_file(1, name, sizeof name);
    ASSERT_NE(r, nullptr);
    char got[4] = {};
    EXPECT_EQ(imgk_read(r, got, 3), 3);
    EXPECT_STREQ(got, "abc");
    EXPECT_EQ(imgk_write(r, "x", 1), -1);
    imgk_close_file(r);
    EXPECT_EQ(imgk_remove_temp(name), 0);
    // After removal the name can no longer be opened.
    EXPECT_EQ(imgk_temp_file(1, name, sizeof name), nullptr);
    char tiny[4];
    // A four-byte buffer cannot hold the name, so no file is made.
    EXPECT_EQ(imgk_temp_file(0, tiny, sizeof tiny), nullptr);
    uint16_t words[2] = {0x1234, 0xABCD};
    // Each 16-bit word has its two bytes swapped in place.
    imgk_swap16(words, 2);
    EXPECT_EQ(words[0], 0x3412);
    EXPECT_EQ(words[1], 0xCDAB);
}

}  // namespace
