// Bad, truncated and oversized input: a negative code, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/imgkit.h"

namespace {

class Robustness : public testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }
    void TearDown() override { IMGLOW_reset(); }

    std::vector<uint8_t> Encoded(int bits, int type) {
        const int img = imgtest::MakePattern(45, 31, bits);
        const std::string path = dir_.Path("src.tif");
        std::remove(path.c_str());
        EXPECT_EQ(IMG_save_bitmap(img, path.c_str(), type), 0);
        IMG_delete_bitmap(img);
        return imgtest::ReadFile(path);
    }

    imgtest::ScratchDir dir_;
};

// Decodes bytes from memory; the image, if any, is released.
int DecodeMemory(const std::vector<uint8_t>& bytes) {
    const int r = IMG_decompress_bitmap_memory(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
    if (r >= 0) {
        IMG_delete_bitmap(r);
    }
    return r;
}

TEST_F(Robustness, TruncatedFilesGiveNegativeCodes) {
    const std::pair<int, int> kinds[] = {{1, IMGTYPE_TIF_G4},    {1, IMGTYPE_TIF_G3},
                                         {8, IMGTYPE_TIF_LZW},   {24, IMGTYPE_TIF_PACKBITS},
                                         {24, IMGTYPE_TIF_JPEG}, {4, IMGTYPE_TIF}};
    for (const auto& [bits, type] : kinds) {
        SCOPED_TRACE(type);
        const std::vector<uint8_t> full = Encoded(bits, type);
        const int whole =
            IMG_decompress_bitmap_memory(full.data(), static_cast<int64_t>(full.size()), 0);
        ASSERT_GE(whole, 0);
        // A cut either fails, or took only trailing tag values that libtiff does without
        // (strings, or a colour map, whose loss libtiff takes as a grey image).
        for (size_t n = 0; n < full.size(); n += 1 + n / 16) {
            const int r = IMG_decompress_bitmap_memory(full.data(), static_cast<int64_t>(n), 0);
            if (r >= 0) {
                EXPECT_GE(imgtest::MaxDifference(whole, r), 0) << "cut at " << n;
                IMG_delete_bitmap(r);
            }
        }
        // Cutting into the pixel data always fails.
        EXPECT_LT(IMG_decompress_bitmap_memory(full.data(), 40, 0), 0);
        IMG_delete_bitmap(whole);
    }
}

TEST_F(Robustness, CorruptedBytesNeverCrash) {
    std::mt19937 random(1234);
    for (const auto& [bits, type] :
         {std::pair{1, IMGTYPE_TIF_G4}, std::pair{8, IMGTYPE_TIF_LZW},
          std::pair{24, IMGTYPE_TIF_JPEG}, std::pair{1, IMGTYPE_TIF_2D}}) {
        const std::vector<uint8_t> full = Encoded(bits, type);
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bad = full;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i) {
                bad[random() % bad.size()] = static_cast<uint8_t>(random());
            }
            DecodeMemory(bad);  // any result; sanitizers watch the rest
        }
    }
    SUCCEED();
}

// A minimal little-endian TIFF of the given size with a one-byte strip.
std::vector<uint8_t> TinyTiff(uint32_t width, uint32_t height, uint16_t bits, uint16_t spp) {
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    };
    const uint16_t count = 8;
    const uint32_t dataAt = 8 + 2 + count * 12 + 4;
    u16(count);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t value) {
        u16(tag);
        u16(type);
        u32(n);
        u32(value);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, bits);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, spp == 3 ? 2 : 1);
    entry(273, 4, 1, dataAt);
    entry(277, 3, 1, spp);
    entry(279, 4, 1, 1);
    u32(0);
    b.push_back(0);
    return b;
}

TEST_F(Robustness, OversizedImagesAreRefusedBeforeAllocation) {
    // 200,000 x 200,000 pixels at 24 bits: 120 GB claimed by a 120-byte file.
    EXPECT_EQ(DecodeMemory(TinyTiff(200000, 200000, 8, 3)), IMGERR_NOMEM);
    // A lower limit turns a moderate image away too.
    IMGLOW_set_max_bitmap_bytes(1 << 20);
    EXPECT_EQ(DecodeMemory(TinyTiff(4000, 4000, 1, 1)), IMGERR_NOMEM);
    // Within the limit the one data byte is too short for the rows.
    EXPECT_LT(DecodeMemory(TinyTiff(100, 100, 1, 1)), 0);
    IMGLOW_set_max_bitmap_bytes(0);
    // A sheet of 60 x 40 inches at 600 dpi is well inside the default limit.
    EXPECT_EQ(DecodeMemory(TinyTiff(36000, 24000, 1, 1)), IMGERR_READ);
}

TEST_F(Robustness, ZeroSizedImagesAreBadData) {
    EXPECT_LT(DecodeMemory(TinyTiff(0, 10, 1, 1)), 0);
    EXPECT_LT(DecodeMemory(TinyTiff(10, 0, 1, 1)), 0);
    ImgKitHeader h{};
    h.biWidth = 0;
    h.biHeight = 5;
    h.biBitCount = 1;
    EXPECT_EQ(IMG_create_bitmap(&h, 0), IMGERR_READ);
}

}  // namespace
