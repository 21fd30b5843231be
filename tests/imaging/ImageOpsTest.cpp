// Image operations: rotation, flip, colour reduction, crop at save, streamed saves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/imgkit.h"

namespace {

// Each test starts and ends with a reset, which also drops every image handle.
class ImageOps : public testing::Test {
protected:
    void SetUp() override { IMGLOW_reset(); }
    void TearDown() override { IMGLOW_reset(); }
    imgtest::ScratchDir dir_;
};

// Copies the header of an image handle into a zero-initialised header and returns it by value.
ImgKitHeader HeaderOf(int img) {
    ImgKitHeader h{};
    IMGLOW_get_bitmap_header(img, &h);
    return h;
}

TEST_F(ImageOps, QuarterTurnsAreExactAtEveryBitCount) {
    struct Size {
        int bits, w, h;
    };
    // Widths that are not multiples of 8 at 1 and 4 bits, a one-pixel-wide column, and 24- and
    // 32-bit pixels cover partial bytes and multi-byte pixels.
    for (const Size& size : {Size{1, 13, 7}, Size{1, 37, 29}, Size{1, 16, 8}, Size{1, 1, 9},
                             Size{4, 13, 7}, Size{8, 13, 7}, Size{24, 13, 7}, Size{32, 5, 3}}) {
        const int bits = size.bits;
        const int w = size.w;
        const int h = size.h;
        SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(w) + "x" + std::to_string(h));
        const int src = imgtest::MakePattern(w, h, bits);
        // Angles are in hundredths of a degree; -1 and 4 check a negative turn and a full turn.
        for (int quarter : {1, 2, 3, -1, 4}) {
            SCOPED_TRACE(quarter);
            const int img = imgtest::MakePattern(w, h, bits);
            ASSERT_EQ(IMG_rotate_bitmap(img, quarter * 9000), 0);
            // Normalises to 0..3: -1 gives ((-1 % 4) + 4) % 4 = 3, and 4 gives 0, which must keep
            // the size and every pixel.
            const int q = ((quarter % 4) + 4) % 4;
            const ImgKitHeader hr = HeaderOf(img);
            // Odd quarters swap width and height.
            ASSERT_EQ(hr.biWidth, q % 2 ? h : w);
            ASSERT_EQ(hr.biHeight, q % 2 ? w : h);
            // Each pixel of the turned image is compared with the source pixel it must come from,
            // read from a fresh copy of the pattern.
            for (int y = 0; y < hr.biHeight; ++y) {
                for (int x = 0; x < hr.biWidth; ++x) {
                    int sx = x;
                    int sy = y;
                    if (q == 1) {  // clockwise: the top row becomes the right column
                        sx = y;
                        // For q = 1 with h = 7, destination (6, 0) reads source (0, 0), the
                        // top-left corner.
                        sy = h - 1 - x;
                    } else if (q == 2) {
                        sx = w - 1 - x;
                        sy = h - 1 - y;
                    } else if (q == 3) {
                        // Three quarters runs the other way: the top row becomes the left column,
                        // reversed.
                        sx = w - 1 - y;
                        sy = x;
                    }
                    ASSERT_EQ(imgtest::PixelColour(img, x, y), imgtest::PixelColour(src, sx, sy))
                        << x << "," << y;
                }
            }
            // Each rotated copy is freed before the next turn.
            IMG_delete_bitmap(img);
        }
    }
}

TEST_F(ImageOps, OtherAnglesTurnOntoALargerWhiteCanvas) {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = 100;
    h.biHeight = 40;
    h.biPlanes = 1;
    h.biBitCount = 1;
    // Palette entry 1 is white and entry 0 stays zero, black, so filling with 0x00 makes every
    // pixel black.
    h.palette[1] = {255, 255, 255, 0};
    const int img = IMG_create_bitmap(&h, 0x00);  // all black
    ASSERT_EQ(IMG_rotate_bitmap(img, 4500), 0);
    const ImgKitHeader hr = HeaderOf(img);
    // 100 x 40 turned by 45 degrees needs (100 + 40) / sqrt(2) = 99 pixels a side.
    EXPECT_EQ(hr.biWidth, 99);
    EXPECT_EQ(hr.biHeight, 99);
    EXPECT_EQ(imgtest::PixelColour(img, 0, 0), 0xFFFFFFu);    // corner: background white
    EXPECT_EQ(imgtest::PixelColour(img, 49, 49), 0x000000u);  // centre: the image
    // -5 is no handle.
    EXPECT_EQ(IMG_rotate_bitmap(-5, 9000), IMGERR_HANDLE);
}

TEST_F(ImageOps, FlipMirrorsRows) {
    const int img = imgtest::MakePattern(9, 5, 8);
    const int ref = imgtest::MakePattern(9, 5, 8);
    ASSERT_EQ(IMG_flip_bitmapy(img), 0);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Row y of the flipped image equals row 4 - y of the original.
            EXPECT_EQ(imgtest::PixelColour(img, x, y), imgtest::PixelColour(ref, x, 4 - y));
        }
    }
}

TEST_F(ImageOps, PopularityReductionKeepsFewColoursExactly) {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = 20;
    h.biHeight = 10;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // Every byte 0xFF, so all pixels are white before one row is changed.
    const int img = IMG_create_bitmap(&h, 0xFF);
    std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(20, 24)), 0xFF);
    // Bytes go blue, green, red, so (0, 0, 200) reads back as 0xC80000: five red pixels on row 3.
    for (int x = 0; x < 5; ++x) {  // red, then white
        row[3 * x] = 0;
        row[3 * x + 1] = 0;
        row[3 * x + 2] = 200;
    }
    IMGLOW_put_row(img, 3, row.data(), static_cast<int>(row.size()));
    // 200 pixels in two colours fit an 8-bit palette without loss.
    ASSERT_EQ(IMG_popularity_color(img), 0);
    const ImgKitHeader hr = HeaderOf(img);
    EXPECT_EQ(hr.biBitCount, 8);
    EXPECT_EQ(imgtest::PixelColour(img, 0, 3), 0xC80000u);
    EXPECT_EQ(imgtest::PixelColour(img, 10, 3), 0xFFFFFFu);
    // White covers 195 of the 200 pixels, so it takes palette entry 0.
    EXPECT_EQ(imgtest::PixelColour(img, 0, 0), 0xFFFFFFu);
    // The most frequent colour comes first.
    EXPECT_EQ(hr.palette[0].red, 255);
    // 8 bits or fewer stay as they are.
    EXPECT_EQ(IMG_popularity_color(img), 0);
    EXPECT_EQ(HeaderOf(img).biBitCount, 8);
}

TEST_F(ImageOps, CropRectangleAppliesToSavesUntilCleared) {
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const int img = imgtest::MakePattern(130, 90, bits);
        // The rectangle at (10, 20), 100 wide and 50 high, lies inside 130 x 90; saves write only
        // that part.
        ASSERT_EQ(IMG_set_croprect(img, 10, 20, 100, 50), 0);
        const std::string path = dir_.Path("crop" + std::to_string(bits) + ".tif");
        ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_LZW), 0);
        ImgKitHeader info{};
        ASSERT_EQ(IMGLOW_get_fileinfo(path.c_str(), &info), 0);
        EXPECT_EQ(info.biWidth, 100);
        EXPECT_EQ(info.biHeight, 50);
        EXPECT_EQ(info.biBitCount, bits);
        const int back = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(back, 0);
        // Every third row is compared, each pixel shifted by the rectangle's origin.
        for (int y = 0; y < 50; y += 3) {
            for (int x = 0; x < 100; ++x) {
                ASSERT_EQ(imgtest::PixelColour(back, x, y),
                          imgtest::PixelColour(img, x + 10, y + 20))
                    << x << "," << y;
            }
        }
        // The rectangle stays until the whole image is set again.
        const std::string again = dir_.Path("again" + std::to_string(bits) + ".tif");
        ASSERT_EQ(IMG_save_bitmap(img, again.c_str(), IMGTYPE_TIF), 0);
        ASSERT_EQ(IMGLOW_get_fileinfo(again.c_str(), &info), 0);
        EXPECT_EQ(info.biWidth, 100);
        // Setting the whole image as the rectangle brings back full-size saves.
        ASSERT_EQ(IMG_set_croprect(img, 0, 0, 130, 90), 0);
        const std::string whole = dir_.Path("whole" + std::to_string(bits) + ".tif");
        ASSERT_EQ(IMG_save_bitmap(img, whole.c_str(), IMGTYPE_TIF), 0);
        ASSERT_EQ(IMGLOW_get_fileinfo(whole.c_str(), &info), 0);
        EXPECT_EQ(info.biWidth, 130);
        EXPECT_EQ(info.biHeight, 90);
    }
}

TEST_F(ImageOps, CropRectangleOutsideTheImageIsRefused) {
    const int img = imgtest::MakePattern(50, 40, 1);
    // Refused: a width reaching one past the right edge, a negative x, a zero width; the 1 x 1 at
    // the last pixel is accepted.
    EXPECT_EQ(IMG_set_croprect(img, 0, 0, 51, 40), IMGERR_ARGUMENT);
    EXPECT_EQ(IMG_set_croprect(img, -1, 0, 10, 10), IMGERR_ARGUMENT);
    EXPECT_EQ(IMG_set_croprect(img, 10, 10, 0, 5), IMGERR_ARGUMENT);
    EXPECT_EQ(IMG_set_croprect(img, 49, 39, 1, 1), 0);
    // 99 is no live handle.
    EXPECT_EQ(IMG_set_croprect(99, 0, 0, 1, 1), IMGERR_HANDLE);
}

// Records each row number the save asks for.
struct Streamed {
    std::vector<int> asked;
};

int StreamRows(void* context, uint8_t* buffer, int row, int bytes) {
    auto* s = static_cast<Streamed*>(context);
    s->asked.push_back(row);
    // Odd rows are all 0xFF, even rows 0xAA.
    std::memset(buffer, (row % 2) ? 0xFF : 0xAA, static_cast<size_t>(bytes));
    return 0;
}

// Fails on row 5 with its own code, 0 otherwise.
int FailingRows(void*, uint8_t*, int row, int) {
    return row == 5 ? -42 : 0;
}

TEST_F(ImageOps, RowSourceSaveStreamsRowsInOrder) {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = 70;
    h.biHeight = 30;
    h.biPlanes = 1;
    h.biBitCount = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 400;
    // The palette is left unset, as the banded renderer leaves it: bit 1 is white.
    const std::string path = dir_.Path("stream.tif");
    int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    Streamed s;
    // No image handle exists; rows come from StreamRows as the encoder needs them.
    ASSERT_EQ(IMGLOW_save_bitmap(fd, &h, IMGTYPE_TIF_G4, StreamRows, &s), 0);
    close(fd);
    // Each row is asked for once, in order 0 to 29.
    ASSERT_EQ(s.asked.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(s.asked[static_cast<size_t>(i)], i);
    }
    const int back = IMG_decompress_bitmap(path.c_str());
    ASSERT_GE(back, 0);
    // With bit 1 white, row 0's 0xAA gives white, black, white and so on, and row 1's 0xFF is all
    // white.
    EXPECT_EQ(imgtest::PixelColour(back, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(imgtest::PixelColour(back, 1, 0), 0x000000u);
    EXPECT_EQ(imgtest::PixelColour(back, 1, 1), 0xFFFFFFu);
    // The resolution given in the header reaches the file.
    EXPECT_EQ(HeaderOf(back).biXPelsPerMeter, 400);

    // A row source that refuses ends the save with its code.
    fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    // The source's -42 comes back unchanged as the save's result.
    EXPECT_EQ(IMGLOW_save_bitmap(fd, &h, IMGTYPE_TIF_G4, FailingRows, nullptr), -42);
    close(fd);
    // A height of 0 is refused as an argument error.
    h.biHeight = 0;
    fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    EXPECT_EQ(IMGLOW_save_bitmap(fd, &h, IMGTYPE_TIF_G4, StreamRows, &s), IMGERR_ARGUMENT);
    close(fd);
}

TEST_F(ImageOps, FailedSaveKeepsTheEarlierFileAndLeavesNothingBehind) {
    const int img = imgtest::MakePattern(30, 20, 24);
    const std::string path = dir_.Path("keep.tif");
    ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_LZW), 0);
    const std::vector<uint8_t> before = imgtest::ReadFile(path);
    // Saving a colour image in a fax type thresholds it; an unknown type fails.
    EXPECT_EQ(IMG_save_bitmap(img, path.c_str(), 47), IMGERR_UNSUPPORTED);
    EXPECT_EQ(imgtest::ReadFile(path), before);
    // A path into a missing directory gives the open error.
    EXPECT_EQ(IMG_save_bitmap(img, dir_.Path("no/such/dir.tif").c_str(), IMGTYPE_TIF), IMGERR_OPEN);
    // A replaced file keeps its rights.
    const std::string png = dir_.Path("rights.png");
    ASSERT_EQ(IMG_save_bitmap(img, png.c_str(), IMGTYPE_PNG), 0);
    // Mode 0604, set after the first save, is kept when the second save replaces the file.
    ASSERT_EQ(chmod(png.c_str(), 0604), 0);
    ASSERT_EQ(IMG_save_bitmap(img, png.c_str(), IMGTYPE_PNG), 0);
    struct stat st {};
    ASSERT_EQ(stat(png.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    std::filesystem::remove(png);
    // A read-only file stays as it is.
    if (geteuid() != 0) {
        chmod(path.c_str(), 0444);
        EXPECT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF), IMGERR_OPEN);
        EXPECT_EQ(imgtest::ReadFile(path), before);
        chmod(path.c_str(), 0644);
    }
    // Only keep.tif may remain: the failed saves leave no temporary or partial file.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path(""))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(ImageOps, RawFaxFilesReadGivenTheirSize) {
    const int img = imgtest::MakePattern(120, 40, 1, 200);
    const std::string path = dir_.Path("page.g4");
    // Skipped when raw G4 cannot be written here.
    if (IMG_save_bitmap(img, path.c_str(), IMGTYPE_G4) == IMGERR_UNSUPPORTED) {
        GTEST_SKIP() << "no raw G4 writer in this build";
    }
    // Raw fax data has no signature: the type is not detected, the size is given.
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), IMGERR_UNSUPPORTED);
    // Type, width, height and resolution must all be given, since the file carries none of them.
    const int back = IMG_decompress_raw_bitmap(path.c_str(), IMGTYPE_G4, 120, 40, 200);
    ASSERT_GE(back, 0);
    EXPECT_EQ(imgtest::MaxDifference(img, back), 0);
    // The resolution passed in, 200, reaches the header.
    EXPECT_EQ(HeaderOf(back).biXPelsPerMeter, 200);
    EXPECT_EQ(IMG_decompress_raw_bitmap(path.c_str(), IMGTYPE_G4, 0, 40, 200), IMGERR_ARGUMENT);
    // Only raw types are accepted here; TIFF G4 is refused.
    EXPECT_EQ(IMG_decompress_raw_bitmap(path.c_str(), IMGTYPE_TIF_G4, 120, 40, 200),
              IMGERR_UNSUPPORTED);
    EXPECT_EQ(IMG_decompress_raw_bitmap(dir_.Path("none.g4").c_str(), IMGTYPE_G4, 120, 40, 200),
              IMGERR_OPEN);
}

TEST_F(ImageOps, HandlesAreReusedAndResetDropsAll) {
    const int a = imgtest::MakePattern(4, 4, 1);
    const int b = imgtest::MakePattern(4, 4, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(IMG_delete_bitmap(a), 0);
    EXPECT_EQ(IMG_delete_bitmap(a), IMGERR_HANDLE);
    const int c = imgtest::MakePattern(4, 4, 1);
    // The freed handle number is handed out again to the next image.
    EXPECT_EQ(c, a);
    // After the reset every earlier handle is invalid, and -1 never was one.
    IMGLOW_reset();
    ImgKitHeader h{};
    EXPECT_EQ(IMGLOW_get_bitmap_header(b, &h), IMGERR_HANDLE);
    EXPECT_EQ(IMGLOW_get_bitmap_header(-1, &h), IMGERR_HANDLE);
}

}  // namespace
