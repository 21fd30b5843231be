// Bad and truncated files of every standard format: each read ends with a negative
// code, never a crash, a hang or an allocation beyond the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/imgcodecs/CodecTestUtil.h"

using namespace codectest;

namespace {

// Feeds the library damaged data and checks the code each read returns. EachBadFileGivesItsCode
// takes a valid file from our own writer, first checks that it reads, then applies one mutation
// from kMutations and compares the result with the code the mutation expects. Other tests cover a
// missing DCX page, cut or empty GIFs, raw fax garbage with bad sizes, and a fixed-seed sweep of
// truncations and random byte changes. The fixture lowers the bitmap size limit, so that sizes
// claimed in headers fail at the limit.
class Malformed : public ::testing::Test {
protected:
    void SetUp() override {
        IMGLOW_reset();
        // Files that claim huge images fail at the limit, not after a huge allocation.
        IMGLOW_set_max_bitmap_bytes(int64_t{64} << 20);
    }
    // Resets again after each test, so later tests start from the library's reset state.
    void TearDown() override { IMGLOW_reset(); }
};

// A valid file of a type, made by our writer.
std::vector<uint8_t> ValidFile(int type, int bits, int width = 131, int height = 37) {
    // The pattern is at 200 dpi. The temporary name depends only on type and bits, so a later call
    // with the same pair writes over the same file.
    int image = MakePatternImage(width, height, bits, 200);
    const auto path = TempFile("valid_" + std::to_string(type) + "_" + std::to_string(bits));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed save is reported, but the bytes read are still returned.
    EXPECT_EQ(IMG_save_bitmap(image, path.c_str(), type), 0);
    IMG_delete_bitmap(image);
    return ReadAll(path);
}

// Reads from memory and frees any bitmap it gets. It returns the handle (≥ 0) or the negative
// error code, so callers can only test the sign or the code.
int Decode(const std::vector<uint8_t>& bytes, int page = 0) {
    int h = IMG_decompress_bitmap_memory(bytes.data(), int64_t(bytes.size()), page);
    if (h >= 0) {
        IMG_delete_bitmap(h);
    }
    return h;
}

// Removes the last n bytes (all of them when fewer).
void DropTail(std::vector<uint8_t>& b, size_t n) {
    // Clamping with min stops end() − n from going before begin(): dropping 10 bytes from a 4-byte
    // file leaves it empty.
    b.erase(b.end() - std::ptrdiff_t(std::min(n, b.size())), b.end());
}

// Writes v little-endian: 0x1234 puts 0x34 at at and 0x12 at at + 1. The caller must keep at + 1
// within b.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// The low half goes at at and the high half at at + 2, so 0x7fffffff becomes ff ff ff 7f.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}
// Copies the text without a terminator, over the bytes already there. The caller must keep at +
// t.size() within b.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& t) {
    std::memcpy(b.data() + at, t.data(), t.size());
}

struct Mutation {
    const char* name;
    int type;
    int bits;
    // Changes the valid bytes in place.
    void (*apply)(std::vector<uint8_t>&);
    int expected;  // the code the read must give (0: any negative code)
};

// The offsets are byte positions in the files our writer makes. For CALS, each header record is
// 128 bytes, so 768 = 6 × 128 is the rtype record and 1024 = 8 × 128 is the rpelcnt record,
// matching the header layout checked in InteropTest. Only jed_index_outside expects 0, which means
// any negative code.
const Mutation kMutations[] = {
    // BMP
    {"bmp_huge_width", IMGTYPE_BMP, 8, [](auto& b) { Put32(b, 18, 0x7fffffff); }, IMGERR_NOMEM},
    {"bmp_zero_height", IMGTYPE_BMP, 8, [](auto& b) { Put32(b, 22, 0); }, IMGERR_READ},
    {"bmp_bad_bits", IMGTYPE_BMP, 8, [](auto& b) { Put16(b, 28, 7); }, IMGERR_READ},
    {"bmp_header_size", IMGTYPE_BMP, 8, [](auto& b) { Put32(b, 14, 0xffffffff); }, IMGERR_READ},
    {"bmp_data_offset", IMGTYPE_BMP, 8, [](auto& b) { Put32(b, 10, 0x7ffffff0); }, IMGERR_READ},
    {"bmp_rows_missing", IMGTYPE_BMP, 24, [](auto& b) { DropTail(b, 400); }, IMGERR_READ},
    {"bmp_rle_on_24", IMGTYPE_BMP, 24, [](auto& b) { Put32(b, 30, 1); }, IMGERR_READ},
    {"bmp_jpeg_inside", IMGTYPE_BMP, 24, [](auto& b) { Put32(b, 30, 4); }, IMGERR_UNSUPPORTED},
    {"bmp_rle_cut", IMGTYPE_BMP_RLE, 8, [](auto& b) { DropTail(b, 50); }, IMGERR_READ},
    {"bmp_rle_long_literal", IMGTYPE_BMP_RLE, 8,
     [](auto& b) {
         // An absolute run of 255 pixels with its bytes missing, at the end.
         DropTail(b, 2);
         // Together with the two pushes below, this replaces the last two bytes with 0, 255, 1: an
         // absolute run of 255 pixels with only one data byte after it.
         b.push_back(0);
         b.push_back(255);
         b.push_back(1);
     },
     IMGERR_READ},
    {"bmp_short_header", IMGTYPE_BMP, 8, [](auto& b) { b.resize(20); }, IMGERR_HEADER},
    // PCX and DCX
    {"pcx_inverted_window", IMGTYPE_PCX, 8,
     [](auto& b) {
         // Sets one window coordinate to 0 and the other to 5, so the window's end comes before
         // its start.
         Put16(b, 8, 0);
         Put16(b, 4, 5);
     },
     IMGERR_READ},
    {"pcx_zero_line_bytes", IMGTYPE_PCX, 8, [](auto& b) { Put16(b, 66, 0); }, IMGERR_READ},
    {"pcx_line_too_short", IMGTYPE_PCX, 24, [](auto& b) { Put16(b, 66, 10); }, IMGERR_READ},
    {"pcx_huge", IMGTYPE_PCX, 8,
     [](auto& b) {
         // Claims a window of about 65000 × 65000, far beyond the 64 MiB limit.
         Put16(b, 8, 64999);
         Put16(b, 10, 65000);
         Put16(b, 66, 65000);
     },
     IMGERR_NOMEM},
    {"pcx_planes", IMGTYPE_PCX, 8, [](auto& b) { b[65] = 7; }, IMGERR_UNSUPPORTED},
    {"pcx_data_cut", IMGTYPE_PCX, 24, [](auto& b) { b.resize(b.size() / 2); }, IMGERR_READ},
    {"pcx_short_header", IMGTYPE_PCX, 1, [](auto& b) { b.resize(100); }, IMGERR_HEADER},
    {"dcx_offset_outside", IMGTYPE_DCX, 8, [](auto& b) { Put32(b, 4, 0x7fffffff); }, IMGERR_READ},
    {"dcx_no_pages", IMGTYPE_DCX, 8, [](auto& b) { Put32(b, 4, 0); }, IMGERR_READ},
    {"dcx_page_cut", IMGTYPE_DCX, 24, [](auto& b) { b.resize(4100 + 300); }, IMGERR_READ},
    // CALS
    {"cals_no_size", IMGTYPE_CAL, 1, [](auto& b) { PutText(b, 1024, "rpelcnt- "); }, IMGERR_READ},
    {"cals_zero_size", IMGTYPE_CAL, 1, [](auto& b) { PutText(b, 1024, "rpelcnt: 000000,000037"); },
     IMGERR_READ},
    {"cals_huge", IMGTYPE_CAL, 1, [](auto& b) { PutText(b, 1024, "rpelcnt: 999999,999999"); },
     IMGERR_NOMEM},
    {"cals_number_overflow", IMGTYPE_CAL, 1,
     [](auto& b) { PutText(b, 1024, "rpelcnt: 99999999999999999,1"); }, IMGERR_READ},
    {"cals_type_4", IMGTYPE_CAL, 1, [](auto& b) { PutText(b, 768, "rtype: 4"); },
     IMGERR_UNSUPPORTED},
    {"cals_data_cut", IMGTYPE_CAL, 1, [](auto& b) { b.resize(2048 + 40); }, IMGERR_READ},
    {"cals_data_garbage", IMGTYPE_CAL, 1,
     [](auto& b) {
         // Overwrites everything after the 2048-byte header with the repeating values i × 7.
         for (size_t i = 2048; i < b.size(); ++i) {
             b[i] = uint8_t(i * 7);
         }
     },
     IMGERR_READ},
    {"cals_short_header", IMGTYPE_CAL, 1, [](auto& b) { b.resize(2000); }, IMGERR_HEADER},
    // JEDMICS C4
    {"jed_index_outside", IMGTYPE_JED, 1, [](auto& b) { Put32(b, 0, 0x7fff0000); }, 0},
    {"jed_tile_size", IMGTYPE_JED, 1, [](auto& b) { Put16(b, 128 + 2, 0xffff); }, IMGERR_READ},
    {"jed_tile_twice", IMGTYPE_JED, 1,
     [](auto& b) {
         // Sets the same byte in two entries, so two tile entries match.
         b[128] = 0;
         b[132] = 0;
     },
     IMGERR_READ},
    {"jed_tile_count", IMGTYPE_JED, 1, [](auto& b) { b[12] = 3; }, IMGERR_READ},
    {"jed_tiles_cut", IMGTYPE_JED, 1, [](auto& b) { DropTail(b, 10); }, IMGERR_READ},
    // PNG
    {"png_ihdr_crc", IMGTYPE_PNG, 8, [](auto& b) { b[29] ^= 0x55; }, IMGERR_READ},
    {"png_zero_width", IMGTYPE_PNG, 8, [](auto& b) { Put32(b, 16, 0); }, IMGERR_READ},
    {"png_cut", IMGTYPE_PNG, 24, [](auto& b) { b.resize(b.size() / 2); }, IMGERR_READ},
    {"png_short", IMGTYPE_PNG, 24, [](auto& b) { b.resize(30); }, IMGERR_READ},
    // JPEG
    {"jpg_cut", IMGTYPE_JPG, 24, [](auto& b) { b.resize(b.size() / 2); }, IMGERR_READ},
    {"jpg_short", IMGTYPE_JPG, 24, [](auto& b) { b.resize(40); }, IMGERR_READ},
};

TEST_F(Malformed, EachBadFileGivesItsCode) {
    for (const Mutation& m : kMutations) {
        SCOPED_TRACE(m.name);
        // JEDMICS gets a larger 1100 × 530 image; every other type uses 131 × 37.
        std::vector<uint8_t> bytes = ValidFile(m.type, m.bits, m.type == IMGTYPE_JED ? 1100 : 131,
                                               m.type == IMGTYPE_JED ? 530 : 37);
        // Checks that the file reads before the change, so a failure comes only from the mutation.
        ASSERT_GE(Decode(bytes), 0) << "the unchanged file must read";
        m.apply(bytes);
        const int rc = Decode(bytes);
        // An expected value of 0 accepts any negative code.
        if (m.expected) {
            EXPECT_EQ(rc, m.expected);
        } else {
            EXPECT_LT(rc, 0);
        }
    }
}

TEST_F(Malformed, DcxPageBeyondTheLastIsNotFound) {
    std::vector<uint8_t> bytes = ValidFile(IMGTYPE_DCX, 1);
    // A one-page DCX has only page 0; asking for page 1 must give IMGERR_NOPAGE.
    EXPECT_EQ(Decode(bytes, 1), IMGERR_NOPAGE);
}

TEST_F(Malformed, GifCutOrWithoutImage) {
    if (!HaveTool("/usr/bin/convert")) {
        GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    const auto gif = TempFile("bad.gif");
    ASSERT_EQ(RunTool({"/usr/bin/convert", "-size", "64x40", "plasma:", gif.string()}), 0);
    std::vector<uint8_t> bytes = ReadAll(gif);
    ASSERT_GE(Decode(bytes), 0);
    // Keeps the first half of the GIF.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    EXPECT_EQ(Decode(cut), IMGERR_READ);
    // Header and colour table, then the trailer at once.
    std::vector<uint8_t> empty(bytes.begin(), bytes.begin() + 13 + 3 * 256);
    // Keeps the first 13 + 3 × 256 = 781 bytes and appends the trailer byte 0x3b.
    empty.push_back(0x3b);
    EXPECT_LT(Decode(empty), 0);
}

TEST_F(Malformed, RawFaxGarbageAndBadSizes) {
    // Fills the buffer with the repeating values i × 13 + 5, so no decoder finds a valid fax
    // stream in it.
    std::vector<uint8_t> garbage(500);
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = uint8_t(i * 13 + 5);
    }
    const auto path = TempFile("garbage.g4");
    WriteAll(path, garbage);
    for (int type : {IMGTYPE_G3, IMGTYPE_G4, IMGTYPE_G3_FO, IMGTYPE_G4_FO}) {
        SCOPED_TRACE(type);
        // For each of the four raw fax types: a valid size must give IMGERR_READ on this data,
        // while a zero width or a negative height may give any negative code.
        EXPECT_EQ(IMG_decompress_raw_bitmap(path.c_str(), type, 1728, 100, 200), IMGERR_READ);
        EXPECT_LT(IMG_decompress_raw_bitmap(path.c_str(), type, 0, 100, 200), 0);
        EXPECT_LT(IMG_decompress_raw_bitmap(path.c_str(), type, 1728, -1, 200), 0);
    }
}

// Every truncation of a small file and random byte changes: any result is fine as long
// as the read returns (the sanitizers watch the memory).
TEST_F(Malformed, TruncationsAndRandomChangesNeverCrash) {
    struct Kind {
        int type;
        int bits;
    };
    const Kind kinds[] = {{IMGTYPE_BMP, 4}, {IMGTYPE_BMP_RLE, 8}, {IMGTYPE_BMP_RLE, 4},
                          {IMGTYPE_PCX, 4}, {IMGTYPE_PCX, 8},     {IMGTYPE_DCX, 1},
                          {IMGTYPE_CAL, 1}, {IMGTYPE_JED, 1},     {IMGTYPE_PNG, 4},
                          {IMGTYPE_JPG, 24}};
    // The fixed seed makes the random changes the same on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        const std::vector<uint8_t> valid = ValidFile(k.type, k.bits, 40, 9);
        // About 60 cuts per file: for a 300-byte file the step is 5, so prefixes of 0, 5, …, 295
        // bytes are read. The max keeps the step at 1 or more for files under 60 bytes.
        const size_t step = std::max<size_t>(1, valid.size() / 60);
        for (size_t n = 0; n < valid.size(); n += step) {
            // n never reaches valid.size(), so every prefix is shorter than the full file. The
            // result is ignored, because only returning is required.
            std::vector<uint8_t> cut(valid.begin(), valid.begin() + n);
            Decode(cut);
        }
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> b = valid;
            // Each of the 150 rounds changes 1 to 4 randomly chosen bytes of a fresh copy, and the
            // same position may be hit twice.
            const int changes = 1 + int(rng() % 4);
            for (int c = 0; c < changes; ++c) {
                b[rng() % b.size()] = uint8_t(rng());
            }
            Decode(b);
        }
    }
}

}  // namespace
