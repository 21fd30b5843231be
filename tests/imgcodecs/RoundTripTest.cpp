// Every type code of the standard formats, saved and read back through the library.
#include <gtest/gtest.h>

#include <string>

#include "tests/imgcodecs/CodecTestUtil.h"

using namespace codectest;

namespace {

// Saves a pattern image with each type code and bit count in kCases and reads it back through the
// library. The test checks the header's size, bit count and density, and a colour difference
// within the row's tolerance. The raw fax types have no header, so they are read back with their
// size and density given, and they are not checked for density or file-type detection. JPEG is
// lossy, so it is compared by mean rather than largest difference, and its 1-bit and 8-bit saves
// come back as 8 and 24 bits.
struct RoundTrip {
    int type;
    int bits;
    const char* name;
    int readBits;   // bit count read back (0: the written one)
    int tolerance;  // largest channel difference allowed (lossy: largest mean difference)
};

bool IsRawFax(int type) {
    return type == IMGTYPE_G3 || type == IMGTYPE_G4 || type == IMGTYPE_G3_FO ||
           type == IMGTYPE_G4_FO;
}

class RoundTripTable : public ::testing::TestWithParam<RoundTrip> {
protected:
    // Starts each case from reset library state.
    void SetUp() override { IMGLOW_reset(); }
};

TEST_P(RoundTripTable, PixelsComeBack) {
    const RoundTrip& c = GetParam();
    // An odd width exercises row padding; JEDMICS stores whole bytes.
    const int width = c.type == IMGTYPE_JED ? 600 : 203;
    const int height = c.type == IMGTYPE_JED ? 530 : 61;
    // The last argument, 300, is the density checked below as biXPelsPerMeter.
    int image = MakePatternImage(width, height, c.bits, 300);
    ASSERT_GE(image, 0);
    const auto path = TempFile(std::string("rt_") + c.name + "_" + std::to_string(c.bits));
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), c.type), 0);
    // Raw fax is read back with the same size and density it was saved with, because the stream
    // does not hold them.
    int back = IsRawFax(c.type)
                   ? IMG_decompress_raw_bitmap(path.c_str(), c.type, width, height, 300)
                   : IMG_decompress_bitmap(path.c_str());
    ASSERT_GE(back, 0) << "read back gave " << back;
    ImgKitHeader h = HeaderOf(back);
    EXPECT_EQ(h.biWidth, width);
    EXPECT_EQ(h.biHeight, height);
    // readBits of 0 means the written bit count must come back.
    EXPECT_EQ(h.biBitCount, c.readBits ? c.readBits : c.bits);
    if (!IsRawFax(c.type)) {
        EXPECT_EQ(h.biXPelsPerMeter, 300);
    }
    if (c.type == IMGTYPE_JPG) {
        EXPECT_LE(MeanColorDifference(image, back), c.tolerance);
    } else {
        EXPECT_LE(MaxColorDifference(image, back), c.tolerance);
    }
    if (!IsRawFax(c.type)) {
        // Detecting the type from the file must succeed (≥ 0) for every format that has a header.
        EXPECT_GE(IMGLOW_get_filetype(path.c_str()), 0);
    }
    IMG_delete_bitmap(back);
    IMG_delete_bitmap(image);
}

// Only the three JPEG rows allow a difference (40, 60 and 60 in mean) or change the bit count read
// back.
const RoundTrip kCases[] = {
    {IMGTYPE_BMP, 1, "bmp", 0, 0},        {IMGTYPE_BMP, 4, "bmp", 0, 0},
    {IMGTYPE_BMP, 8, "bmp", 0, 0},        {IMGTYPE_BMP, 24, "bmp", 0, 0},
    {IMGTYPE_BMP_RLE, 1, "bmprle", 0, 0}, {IMGTYPE_BMP_RLE, 4, "bmprle", 0, 0},
    {IMGTYPE_BMP_RLE, 8, "bmprle", 0, 0}, {IMGTYPE_BMP_RLE, 24, "bmprle", 0, 0},
    {IMGTYPE_DIB, 1, "dib", 0, 0},        {IMGTYPE_DIB, 4, "dib", 0, 0},
    {IMGTYPE_DIB, 8, "dib", 0, 0},        {IMGTYPE_DIB, 24, "dib", 0, 0},
    {IMGTYPE_PCX, 1, "pcx", 0, 0},        {IMGTYPE_PCX, 4, "pcx", 0, 0},
    {IMGTYPE_PCX, 8, "pcx", 0, 0},        {IMGTYPE_PCX, 24, "pcx", 0, 0},
    {IMGTYPE_DCX, 1, "dcx", 0, 0},        {IMGTYPE_DCX, 4, "dcx", 0, 0},
    {IMGTYPE_DCX, 8, "dcx", 0, 0},        {IMGTYPE_DCX, 24, "dcx", 0, 0},
    {IMGTYPE_CAL, 1, "cal", 0, 0},        {IMGTYPE_JED, 1, "jed", 0, 0},
    {IMGTYPE_G3, 1, "g3", 0, 0},          {IMGTYPE_G4, 1, "g4", 0, 0},
    {IMGTYPE_G4_FO, 1, "g4fo", 0, 0},     {IMGTYPE_G3_FO, 1, "g3fo", 0, 0},
    {IMGTYPE_PNG, 1, "png", 0, 0},        {IMGTYPE_PNG, 4, "png", 0, 0},
    {IMGTYPE_PNG, 8, "png", 0, 0},        {IMGTYPE_PNG, 24, "png", 0, 0},
    {IMGTYPE_JPG, 1, "jpg", 8, 40},       {IMGTYPE_JPG, 8, "jpg", 24, 60},
    {IMGTYPE_JPG, 24, "jpg", 0, 60},
};

// Case names are name_bits, so each name and bit count pair must be unique.
INSTANTIATE_TEST_SUITE_P(Codecs, RoundTripTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTrip>& i) {
                             return std::string(i.param.name) + "_" + std::to_string(i.param.bits);
                         });

}  // namespace
