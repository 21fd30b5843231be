// Type detection in its fixed order, the detection switches and the type queries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/imgkit.h"

namespace {

// The detection switches are global, so each test starts and ends with a reset and one test's
// changes cannot leak into the next.
class Detection : public testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }
    void TearDown() override { IMGLOW_reset(); }

    // Writes the bytes to a file in the scratch directory and returns its path; a failed write is
    // recorded but the test goes on.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.Path(name);
        EXPECT_TRUE(imgtest::WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end())));
        return path;
    }

    imgtest::ScratchDir dir_;
};

// The empty file, four bytes and nine bytes all fall below the ten-byte minimum, so even a TIFF
// start is not recognised.
TEST_F(Detection, FewerThanTenBytesAreNothing) {
    for (const std::string& bytes :
         {std::string(), std::string("II*\0", 4), std::string("II*\0\x08\0\0\0\0", 9)}) {
        const std::string path = Write("short.tif", bytes);
        EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGERR_UNSUPPORTED);
        EXPECT_EQ(IMG_decompress_bitmap(path.c_str()), IMGERR_UNSUPPORTED);
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // Starting from a non-empty string shows that the extension is cleared on failure.
        char ext[4] = "x";
        EXPECT_EQ(IMGLOW_detect_extension(fd, ext), IMGERR_UNSUPPORTED);
        EXPECT_STREQ(ext, "");
        // The descriptor stays where the short read stopped.
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(bytes.size()));
        close(fd);
    }
}

TEST_F(Detection, EarlierTypeWinsAndItsSwitchHandsOverToTheLater) {
    // PostScript text satisfies both the eps test and the text test (txt comes later).
    const std::string path = Write("both.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n");
    EXPECT_EQ(IMGLOW_get_auto_detect(IMGTYPE_TXT), 0);  // text is off by default
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGTYPE_EPS);
    ASSERT_EQ(IMGLOW_set_auto_detect(IMGTYPE_TXT), 0);
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGTYPE_EPS);
    // Turning off the earlier type lets the later one, now on, claim the file.
    ASSERT_EQ(IMGLOW_unset_auto_detect(IMGTYPE_EPS), 0);
    EXPECT_EQ(IMGLOW_get_auto_detect(IMGTYPE_EPS), 0);
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGTYPE_TXT);
    // Neither format has a reader: decoding answers the unsupported-type code.
    EXPECT_EQ(IMG_decompress_bitmap(path.c_str()), IMGERR_UNSUPPORTED);
    ASSERT_EQ(IMGLOW_unset_auto_detect(IMGTYPE_TXT), 0);
    // With both switches off no other type matches, so the file is unsupported.
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGERR_UNSUPPORTED);
    // A reset brings the defaults back.
    IMGLOW_reset();
    EXPECT_EQ(IMGLOW_get_auto_detect(IMGTYPE_EPS), 1);
    EXPECT_EQ(IMGLOW_get_auto_detect(IMGTYPE_TXT), 0);
    // IMGTYPE_COUNT and -1 lie outside the types and are refused with the argument error.
    EXPECT_EQ(IMGLOW_get_auto_detect(IMGTYPE_COUNT), IMGERR_ARGUMENT);
    EXPECT_EQ(IMGLOW_set_auto_detect(-1), IMGERR_ARGUMENT);
}

TEST_F(Detection, SignaturesOfFormatsWithoutReaderAreKnown) {
    struct Case {
        std::string bytes;
        int type;
    };
    // Sixteen zero bytes lift the short signatures above the ten-byte minimum.
    const std::string pad(16, '\0');
    // The DCM case puts its marker after 128 zero bytes, so detection looks past the start of the
    // file.
    const Case cases[] = {
        {"%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", IMGTYPE_PDF},
        {std::string("\xFFWPC\x10\0\0\0\x01\x16", 10) + pad, IMGTYPE_WPG},
        {std::string("FORM\0\0\0\x20ILBMBMHD", 16) + pad, IMGTYPE_IFF},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + pad, IMGTYPE_FPX},
        {std::string("\0\0\1\0\1\0\x20\x20\0\0", 10) + pad, IMGTYPE_ICO},
        {std::string("\0\0\2\0\0\0\0\0\0\0\0\0", 12) + pad, IMGTYPE_TGA},
        {std::string("\xD7\xCD\xC6\x9A\0\0", 6) + pad, IMGTYPE_WMF},
        {"/* XPM */\nstatic char* x[] = {\n", IMGTYPE_XPM},
        {"#define img_width 8\n#define img_height 8\n", IMGTYPE_XBM},
        {std::string("\x59\xA6\x6A\x95", 4) + pad, IMGTYPE_RAS},
        {std::string("8BPS\0\1\0\0\0\0", 10) + pad, IMGTYPE_PSD},
        {std::string(128, '\0') + "DICM" + pad, IMGTYPE_DCM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = Write("sig.bin", c.bytes);
        EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), c.type);
        // Each type is detected, yet decoding still gives the unsupported code.
        EXPECT_EQ(IMG_decompress_bitmap(path.c_str()), IMGERR_UNSUPPORTED);
    }
}

TEST_F(Detection, FileDescriptorQueriesRewindToTheStart) {
    const int img = imgtest::MakePattern(16, 16, 1);
    const std::string path = dir_.Path("g4.tif");
    ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_G4), 0);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(IMGLOW_get_filetype_fd(fd), IMGTYPE_TIF_G4);
    // Detection on a descriptor leaves it at offset 0, so the next query reads from the start.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    EXPECT_EQ(IMGLOW_get_pages_fd(fd), 1);
    char ext[4];
    EXPECT_EQ(IMGLOW_detect_extension(fd, ext), 0);
    EXPECT_STREQ(ext, "tif");
    close(fd);
    // A missing file gives the open error from detection and from decoding alike.
    EXPECT_EQ(IMGLOW_get_filetype(dir_.Path("missing.tif").c_str()), IMGERR_OPEN);
    EXPECT_EQ(IMG_decompress_bitmap(dir_.Path("missing.tif").c_str()), IMGERR_OPEN);
}

TEST_F(Detection, SavingInATypeWithoutWriterIsUnsupported) {
    const int img = imgtest::MakePattern(8, 8, 1);
    const std::string path = dir_.Path("none.out");
    // Types read but never written, types only detected, and codes outside the table.
    for (int type : std::initializer_list<int>{IMGTYPE_LSD, IMGTYPE_KFX, IMGTYPE_MSP, IMGTYPE_PDF,
                                               44, 99, -1}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(IMG_save_bitmap(img, path.c_str(), type), IMGERR_UNSUPPORTED);
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ImgKitHeader h{};
        IMGLOW_get_bitmap_header(img, &h);
        // The lambda row source never fills a row; the save is refused with the unsupported code
        // in the descriptor form as in the path form.
        EXPECT_EQ(IMGLOW_save_bitmap(
                      fd, &h, type, [](void*, uint8_t*, int, int) { return 0; }, nullptr),
                  IMGERR_UNSUPPORTED);
        close(fd);
    }
    // 12345 is no live handle.
    EXPECT_EQ(IMG_save_bitmap(12345, path.c_str(), IMGTYPE_TIF), IMGERR_HANDLE);
}

TEST_F(Detection, ImageInsideAnotherFileDecodesAtItsOffset) {
    const int img = imgtest::MakePattern(33, 17, 8);
    const std::string path = dir_.Path("archive.bin");
    const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // 18 bytes of text go first, so the image starts at offset 18.
    ASSERT_EQ(write(fd, "some leading bytes", 18), 18);
    // Saving to the descriptor writes at its current position, after the leading bytes.
    ASSERT_EQ(IMG_save_bitmap_fd(img, fd, IMGTYPE_TIF_LZW), 0);
    const int back = IMG_decompress_bitmap_fd(fd, 18, 0);
    ASSERT_GE(back, 0);
    EXPECT_EQ(imgtest::MaxDifference(img, back), 0);
    // At offset 0 the leading text matches no known signature.
    EXPECT_EQ(IMG_decompress_bitmap_fd(fd, 0, 0), IMGERR_UNSUPPORTED);
    close(fd);
}

}  // namespace
