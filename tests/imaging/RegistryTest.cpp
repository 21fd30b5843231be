// A codec plugged in from outside the core: its place in the detection order, its type
// query answer, its page counter and orientation, its writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/ImgKitCodec.h"

namespace {

// A toy format under the "imt" entry (reached only by decoding): "TOYIMG" + width +
// height bytes, then packed 1-bit rows.
int ToyTest(const uint8_t* first, ImgKitFile*) {
    return std::memcmp(first, "TOYIMG", 6) == 0;
}

int ToyRead(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
            ImgKitFile* file) {
    if (!(first & IMGK_PAGE_FLAG)) {
        imgk_seek(file, first, 0);
    }
    uint8_t head[8];
    if (imgk_read(file, head, 8) != 8) {
        return IMGERR_HEADER;
    }
    ImgKitHeader h;
    imgk_init_header(&h, head[6], head[7], 1, 0, 0);
    const int r = headerSink(&h, context);
    if (r < 0) {
        return r;
    }
    std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(head[6], 1)), 0);
    for (int y = 0; y < head[7]; ++y) {
        if (imgk_read(file, row.data(), (head[6] + 7) / 8) != (head[6] + 7) / 8) {
            return IMGERR_READ;
        }
        const int s = rowSink(row.data(), context, y, static_cast<int>(row.size()));
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

int ToyPages(ImgKitFile*) {
    return 5;
}
int ToyOrientation(ImgKitFile*) {
    return 270;
}

int ToyWrite(ImgKitFile* file, const ImgKitHeader* h, ImgKitRowSource source, void* context,
             const ImgKitSaveInfo*) {
    if (h->biBitCount != 1) {
        return IMGERR_NEEDS_1BIT;
    }
    if (h->biWidth > 255 || h->biHeight > 255) {
        return IMGERR_UNSUPPORTED;
    }
    const uint8_t head[8] = {'T',
                             'O',
                             'Y',
                             'I',
                             'M',
                             'G',
                             static_cast<uint8_t>(h->biWidth),
                             static_cast<uint8_t>(h->biHeight)};
    if (imgk_write(file, head, 8) != 8) {
        return IMGERR_WRITE;
    }
    std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(h->biWidth, 1)));
    for (int y = 0; y < h->biHeight; ++y) {
        const int r = source(context, row.data(), y, static_cast<int>(row.size()));
        if (r < 0) {
            return r;
        }
        imgk_write(file, row.data(), (h->biWidth + 7) / 8);
    }
    return 0;
}

// A weak test late in the order that claims every file.
int GreedyTest(const uint8_t*, ImgKitFile*) {
    return 1;
}

const ImgKitRegisterFormat kToy({.ext = "imt",
                                 .test = ToyTest,
                                 .read = ToyRead,
                                 .pages = ToyPages,
                                 .orientation = ToyOrientation});
const ImgKitRegisterFormat kGreedy({.ext = "cut", .test = GreedyTest});
const ImgKitRegisterWriter kToyWriter(
    {.type = IMGTYPE_IMT, .ext = "imt", .write = ToyWrite, .multiPage = false});
// Extensions outside the fixed order are not taken.
const ImgKitRegisterFormat kStranger({.ext = "zzz", .test = GreedyTest, .read = ToyRead});

class Registry : public testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }
    void TearDown() override { IMGLOW_reset(); }
    imgtest::ScratchDir dir_;
};

TEST_F(Registry, PluggedFormatIsDecodedButNotReportedByTheTypeQuery) {
    // The greedy test below comes earlier in the order than "imt": switch it off here.
    IMGLOW_unset_auto_detect(IMGTYPE_CUT);
    const int img = imgtest::MakePattern(20, 9, 1);
    const std::string path = dir_.Path("toy.imt");
    ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_IMT), 0);
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGERR_UNSUPPORTED);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const int back = IMG_decompress_bitmap_fd(fd, 0, 0);
    close(fd);
    ASSERT_GE(back, 0);
    EXPECT_EQ(imgtest::MaxDifference(img, back), 0);
    EXPECT_EQ(IMGLOW_get_pages(path.c_str()), 5);
    EXPECT_EQ(IMGLOW_get_image_orientation(path.c_str()), 270);
    // The writer refuses what it cannot hold.
    const int grey = imgtest::MakePattern(20, 9, 8);
    EXPECT_EQ(IMG_save_bitmap(grey, path.c_str(), IMGTYPE_IMT), IMGERR_NEEDS_1BIT);
}

TEST_F(Registry, AWeakLaterTestNeverTakesAFileOfAnEarlierType) {
    const int img = imgtest::MakePattern(20, 9, 1);
    const std::string tif = dir_.Path("page.tif");
    ASSERT_EQ(IMG_save_bitmap(img, tif.c_str(), IMGTYPE_TIF_G4), 0);
    EXPECT_EQ(IMGLOW_get_filetype(tif.c_str()), IMGTYPE_TIF_G4);
    const std::string other = dir_.Path("other.bin");
    ASSERT_TRUE(imgtest::WriteFile(other, std::vector<uint8_t>(64, 0x42)));
    EXPECT_EQ(IMGLOW_get_filetype(other.c_str()), IMGTYPE_CUT);
    EXPECT_EQ(IMG_decompress_bitmap(other.c_str()), IMGERR_UNSUPPORTED);  // no reader
    // Switched off, the TIFF falls to the greedy test; switched off too, to nothing.
    IMGLOW_unset_auto_detect(IMGTYPE_TIF);
    EXPECT_EQ(IMGLOW_get_filetype(tif.c_str()), IMGTYPE_CUT);
    IMGLOW_unset_auto_detect(IMGTYPE_CUT);
    EXPECT_EQ(IMGLOW_get_filetype(tif.c_str()), IMGERR_UNSUPPORTED);
    EXPECT_EQ(IMGLOW_get_filetype(other.c_str()), IMGERR_UNSUPPORTED);
    // Orientation of a format without one.
    IMGLOW_reset();
    EXPECT_EQ(IMGLOW_get_image_orientation(tif.c_str()), IMGERR_UNSUPPORTED);
}

}  // namespace
