// Our TIFF files in libtiff's tools and ImageMagick, and their files in our reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/imgkit.h"

namespace {

// All checks in this fixture need tiffinfo, tiffcp and convert. GTEST_SKIP in SetUp skips the test
// body when any of them is missing.
class TiffInterop : public testing::Test {
protected:
    void SetUp() override {
        IMGLOW_reset();
        if (!imgtest::HaveTool("tiffinfo") || !imgtest::HaveTool("tiffcp") ||
            !imgtest::HaveTool("convert")) {
            GTEST_SKIP() << "libtiff tools or ImageMagick missing";
        }
    }
    void TearDown() override { IMGLOW_reset(); }

    // Pixels of a file as ImageMagick decodes them, as an image of ours (24 bits).
    int ReadWithImageMagick(const std::string& path, int width, int height,
                            const std::string& option = "") {
        // ImageMagick writes raw interleaved 8-bit RGB, with no header, to im.rgb. The size must
        // be exactly width × height × 3 bytes, for example 5307 for 61 × 29. The bytes are then
        // copied into a new 24-bit image.
        const std::string raw = dir_.Path("im.rgb");
        std::string out;
        std::vector<std::string> argv = {"convert", path};
        if (!option.empty()) {
            argv.push_back(option);
        }
        // "-depth 8" gives one byte per channel, and the "rgb:" prefix selects the raw format
        // whatever the file's extension.
        argv.insert(argv.end(), {"-depth", "8", "rgb:" + raw});
        if (imgtest::Run(argv, &out) != 0) {
            ADD_FAILURE() << out;
            return -1;
        }
        const std::vector<uint8_t> rgb = imgtest::ReadFile(raw);
        if (rgb.size() != static_cast<size_t>(width) * height * 3) {
            ADD_FAILURE() << "ImageMagick gave " << rgb.size() << " bytes";
            return -1;
        }
        ImgKitHeader h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 24;
        const int img = IMG_create_bitmap(&h, 0);
        std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(width, 24)));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
                // The image's rows store each pixel as blue, green, red, so the channel order is
                // reversed here.
                row[3 * x] = p[2];
                row[3 * x + 1] = p[1];
                row[3 * x + 2] = p[0];
            }
            IMGLOW_put_row(img, y, row.data(), static_cast<int>(row.size()));
        }
        return img;
    }

    imgtest::ScratchDir dir_;
};

// One of our save types, the bit count of the source image, the scheme name tiffinfo must print,
// and the largest channel difference allowed after ImageMagick decodes the file.
struct OursCase {
    int type;
    int bits;
    const char* scheme;  // as tiffinfo names the compression
    int tolerance;
};

TEST_F(TiffInterop, OurFilesReadByLibtiffToolsAndImageMagick) {
    const OursCase cases[] = {
        {IMGTYPE_TIF, 1, "None", 0},
        {IMGTYPE_TIF, 8, "None", 0},
        {IMGTYPE_TIF, 24, "None", 0},
        {IMGTYPE_TIF_HUFFMAN, 1, "CCITT RLE", 0},
        {IMGTYPE_TIF_G3, 1, "CCITT Group 3", 0},
        {IMGTYPE_TIF_LZW, 4, "LZW", 0},
        {IMGTYPE_TIF_LZW, 24, "LZW", 0},
        {IMGTYPE_TIF_G4, 1, "CCITT Group 4", 0},
        {IMGTYPE_TIF_PACKBITS, 1, "PackBits", 0},
        {IMGTYPE_TIF_PACKBITS, 8, "PackBits", 0},
        {IMGTYPE_TIF_2D, 1, "CCITT Group 3", 0},
        {IMGTYPE_TIF_JPEG, 24, "JPEG", 12},
        {IMGTYPE_TIF_G4_FO, 1, "CCITT Group 4", 0},
    };
    // The first string is expected back as tiffinfo's Artist line.
    IMGLOW_set_bitmap_name("Plotmill test", "12:00:00 Monday");
    for (const OursCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " bits " + std::to_string(c.bits));
        // The last argument, 200, must come back from tiffinfo as "200, 200 pixels/inch".
        const int img = imgtest::MakePattern(61, 29, c.bits, 200);
        const std::string path =
            dir_.Path("ours" + std::to_string(c.type) + "_" + std::to_string(c.bits) + ".tif");
        ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), c.type), 0);
        std::string info;
        ASSERT_EQ(imgtest::Run({"tiffinfo", path}, &info), 0) << info;
        EXPECT_NE(info.find("Compression Scheme: " + std::string(c.scheme)), std::string::npos)
            << info;
        EXPECT_NE(info.find("Artist: Plotmill test"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 200, 200 pixels/inch"), std::string::npos) << info;
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        // G4_FO must carry the LSB-to-MSB fill order, and TIF_2D must carry 2-D Group 3 coding.
        // Both are checked only by tiffinfo's wording.
        if (c.type == IMGTYPE_TIF_G4_FO) {
            EXPECT_NE(info.find("FillOrder: lsb-to-msb"), std::string::npos) << info;
        }
        if (c.type == IMGTYPE_TIF_2D) {
            EXPECT_NE(info.find("2-d encoding"), std::string::npos) << info;
        }
        std::string out;
        // tiffcp decoding and rewriting the file is a further check that libtiff accepts every
        // strip. Its copy is not read back.
        EXPECT_EQ(imgtest::Run({"tiffcp", "-c", "none", path, dir_.Path("copy.tif")}, &out), 0)
            << out;
        const int im = ReadWithImageMagick(path, 61, 29);
        ASSERT_GE(im, 0);
        EXPECT_LE(imgtest::MaxDifference(img, im), c.tolerance);
        // The reset drops the images of this case, and the name is set again exactly as before the
        // first case.
        IMGLOW_reset();
        IMGLOW_set_bitmap_name("Plotmill test", "12:00:00 Monday");
    }
}

TEST_F(TiffInterop, PagesAddedBySavesAreSeenByTiffinfo) {
    const std::string path = dir_.Path("multi.tif");
    std::vector<int> pages;
    for (int i = 0; i < 3; ++i) {
        // Saving three times to one path is expected to leave three G4 pages.
        pages.push_back(imgtest::MakePattern(40 + i * 8, 20 + i, 1));
        ASSERT_EQ(IMG_save_bitmap(pages.back(), path.c_str(), IMGTYPE_TIF_G4), 0);
    }
    // A further page in another TIFF compression joins the same file.
    pages.push_back(imgtest::MakePattern(30, 30, 8));
    ASSERT_EQ(IMG_save_bitmap(pages.back(), path.c_str(), IMGTYPE_TIF_PACKBITS), 0);
    // A PackBits page added after three G4 pages must make four in all.
    EXPECT_EQ(IMGLOW_get_pages(path.c_str()), 4);
    std::string info;
    ASSERT_EQ(imgtest::Run({"tiffinfo", path}, &info), 0) << info;
    size_t dirs = 0;
    // Searching from at + 1 moves past the match just counted, so every directory header is
    // counted once.
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos;
         at = info.find("TIFF Directory", at + 1)) {
        ++dirs;
    }
    EXPECT_EQ(dirs, 4u);
    for (int i = 0; i < 4; ++i) {
        const int back = IMG_decompress_bitmap_page(path.c_str(), i);
        ASSERT_GE(back, 0) << i;
        EXPECT_EQ(imgtest::MaxDifference(pages[static_cast<size_t>(i)], back), 0) << i;
    }
    // Page 4 is past the last page and must give IMGERR_NOPAGE.
    EXPECT_EQ(IMG_decompress_bitmap_page(path.c_str(), 4), IMGERR_NOPAGE);
}

// One tiffcp conversion of our uncompressed file, the type code our reader must report for the
// result, and the largest channel difference allowed. height defaults to 45, and only the tiled
// JPEG case overrides it.
struct ToolCase {
    const char* label;
    int bits;                         // of the source image
    std::vector<std::string> tiffcp;  // options of tiffcp over our uncompressed file
    int expectType;
    int tolerance;
    int height = 45;
};

TEST_F(TiffInterop, FilesWrittenByTiffcpReadByOurs) {
    const ToolCase cases[] = {
        {"g3", 1, {"-c", "g3"}, IMGTYPE_TIF_G3, 0},
        {"g3 2d fill", 1, {"-c", "g3:2d:fill"}, IMGTYPE_TIF_2D, 0},
        {"g4", 1, {"-c", "g4"}, IMGTYPE_TIF_G4, 0},
        {"g4 fillorder 2", 1, {"-f", "lsb2msb", "-c", "g4"}, IMGTYPE_TIF_G4_FO, 0},
        {"lzw fillorder 2", 1, {"-f", "lsb2msb", "-c", "lzw"}, IMGTYPE_TIF_LZW, 0},
        {"lzw", 24, {"-c", "lzw"}, IMGTYPE_TIF_LZW, 0},
        {"packbits palette", 8, {"-c", "packbits"}, IMGTYPE_TIF_PACKBITS, 0},
        {"zip", 4, {"-c", "zip"}, IMGTYPE_TIF, 0},
        {"multi-strip", 24, {"-r", "3"}, IMGTYPE_TIF, 0},
        {"tiled 1 bit", 1, {"-t", "-w", "32", "-l", "16"}, IMGTYPE_TIF, 0},
        {"tiled g4", 1, {"-t", "-w", "16", "-l", "16", "-c", "g4"}, IMGTYPE_TIF_G4, 0},
        {"tiled rgb", 24, {"-t", "-w", "16", "-l", "32", "-c", "lzw"}, IMGTYPE_TIF_LZW, 0},
        {"tiled palette", 4, {"-t", "-w", "32", "-l", "32"}, IMGTYPE_TIF, 0},
        {"jpeg ycbcr", 24, {"-c", "jpeg", "-r", "16"}, IMGTYPE_TIF_JPEG, 16},
        {"jpeg rgb", 24, {"-c", "jpeg:r", "-r", "16"}, IMGTYPE_TIF_JPEG, 16},
        // libtiff's RGBA reader smears the last row of an odd-height tiled YCbCr page,
        // so this page has an even height.
        {"tiled jpeg", 24, {"-t", "-w", "16", "-l", "16", "-c", "jpeg"}, IMGTYPE_TIF_JPEG, 24, 48},
        {"planar separate", 24, {"-p", "separate"}, IMGTYPE_TIF, 0},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.label);
        const int img = imgtest::MakePattern(75, c.height, c.bits, 300);
        const std::string plain = dir_.Path("plain.tif");
        const std::string coded = dir_.Path("coded.tif");
        // Saving to an existing TIFF adds a page, so both files are removed before each case to
        // keep them single-page.
        std::remove(plain.c_str());
        std::remove(coded.c_str());
        ASSERT_EQ(IMG_save_bitmap(img, plain.c_str(), IMGTYPE_TIF), 0);
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), c.tiffcp.begin(), c.tiffcp.end());
        argv.push_back(plain);
        argv.push_back(coded);
        std::string out;
        ASSERT_EQ(imgtest::Run(argv, &out), 0) << out;
        // Our file-type detection must name the compression tiffcp applied.
        EXPECT_EQ(IMGLOW_get_filetype(coded.c_str()), c.expectType);
        const int back = IMG_decompress_bitmap(coded.c_str());
        ASSERT_GE(back, 0);
        EXPECT_LE(imgtest::MaxDifference(img, back), c.tolerance);
        EXPECT_GE(imgtest::MaxDifference(img, back), 0);
        // The reset drops this case's images before the next case.
        IMGLOW_reset();
    }
}

TEST_F(TiffInterop, TiledFilesAreReportedTiled) {
    const int img = imgtest::MakePattern(64, 64, 1);
    const std::string plain = dir_.Path("plain.tif");
    const std::string tiled = dir_.Path("tiled.tif");
    ASSERT_EQ(IMG_save_bitmap(img, plain.c_str(), IMGTYPE_TIF_G4), 0);
    // A 64 × 64 page in 32 × 32 tiles is four tiles.
    ASSERT_EQ(imgtest::Run({"tiffcp", "-t", "-w", "32", "-l", "32", plain, tiled}), 0);
    EXPECT_EQ(IMGLOW_is_tiled_image(plain.c_str()), 0);
    EXPECT_EQ(IMGLOW_is_tiled_image(tiled.c_str()), 1);
    const int back = IMG_decompress_tiled_bitmap(tiled.c_str(), 0);
    ASSERT_GE(back, 0);
    EXPECT_EQ(imgtest::MaxDifference(img, back), 0);
}

TEST_F(TiffInterop, MultiPageFilesOfTheToolsReadPageByPage) {
    const int a = imgtest::MakePattern(50, 30, 1);
    const int b = imgtest::MakePattern(20, 60, 24);
    const std::string pa = dir_.Path("a.tif");
    const std::string pb = dir_.Path("b.tif");
    ASSERT_EQ(IMG_save_bitmap(a, pa.c_str(), IMGTYPE_TIF), 0);
    ASSERT_EQ(IMG_save_bitmap(b, pb.c_str(), IMGTYPE_TIF), 0);
    const std::string joined = dir_.Path("joined.tif");
    // Given two inputs, tiffcp writes both as pages of one output file.
    ASSERT_EQ(imgtest::Run({"tiffcp", "-c", "lzw", pa, pb, joined}), 0);
    EXPECT_EQ(IMGLOW_get_pages(joined.c_str()), 2);
    const int b1 = IMG_decompress_bitmap_page(joined.c_str(), 1);
    ASSERT_GE(b1, 0);
    EXPECT_EQ(imgtest::MaxDifference(b, b1), 0);

    // ImageMagick joins two pictures of its own.
    ASSERT_TRUE(imgtest::WritePpm(a, dir_.Path("a.ppm")));
    ASSERT_TRUE(imgtest::WritePpm(b, dir_.Path("b.ppm")));
    const std::string im = dir_.Path("im.tif");
    std::string out;
    // convert with two inputs writes a two-page TIFF.
    ASSERT_EQ(
        imgtest::Run({"convert", dir_.Path("a.ppm"), dir_.Path("b.ppm"), "-compress", "LZW", im},
                     &out),
        0)
        << out;
    EXPECT_EQ(IMGLOW_get_pages(im.c_str()), 2);
    const int i0 = IMG_decompress_bitmap_page(im.c_str(), 0);
    const int i1 = IMG_decompress_bitmap_page(im.c_str(), 1);
    ASSERT_GE(i0, 0);
    ASSERT_GE(i1, 0);
    EXPECT_EQ(imgtest::MaxDifference(a, i0), 0);
    EXPECT_EQ(imgtest::MaxDifference(b, i1), 0);
}

TEST_F(TiffInterop, FilesWrittenByImageMagickReadByOurs) {
    struct ImCase {
        int bits;
        std::vector<std::string> options;
        int tolerance;
    };
    const ImCase cases[] = {
        {1, {"-type", "bilevel", "-compress", "Group4"}, 0},
        {1, {"-type", "bilevel", "-compress", "Fax"}, 0},
        {1, {"-type", "bilevel", "-compress", "RLE"}, 0},
        {24, {"-compress", "LZW"}, 0},
        {24, {"-compress", "Zip"}, 0},
        {24, {"-compress", "JPEG", "-quality", "95"}, 16},
    };
    for (const ImCase& c : cases) {
        // The trace names the last option, which is the compression, or the quality for JPEG.
        SCOPED_TRACE(c.options.back());
        const int img = imgtest::MakePattern(70, 33, c.bits);
        ASSERT_TRUE(imgtest::WritePpm(img, dir_.Path("src.ppm")));
        const std::string path = dir_.Path("im.tif");
        std::remove(path.c_str());
        std::vector<std::string> argv = {"convert", dir_.Path("src.ppm")};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(path);
        std::string out;
        ASSERT_EQ(imgtest::Run(argv, &out), 0) << out;
        const int back = IMG_decompress_bitmap(path.c_str());
        ASSERT_GE(back, 0);
        EXPECT_LE(imgtest::MaxDifference(img, back), c.tolerance);
        EXPECT_GE(imgtest::MaxDifference(img, back), 0);
    }
}

// ImageMagick's -auto-orient is the reference for how a turned page should look, and our reader
// must match it exactly.
TEST_F(TiffInterop, PagesStoredBottomUpOrMirroredAreReadUpright) {
    if (!imgtest::HaveTool("tiffset")) {
        GTEST_SKIP() << "tiffset missing";
    }
    for (int bits : {1, 4, 24}) {
        for (int orientation : {2, 3, 4}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, orientation " +
                         std::to_string(orientation));
            const int img = imgtest::MakePattern(45, 21, bits);
            const std::string path = dir_.Path("oriented.tif");
            std::remove(path.c_str());
            ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_LZW), 0);
            // Tag 274 is the TIFF Orientation tag. Values 2, 3 and 4 mean mirrored left to right,
            // turned half round, and mirrored top to bottom.
            ASSERT_EQ(imgtest::Run({"tiffset", "-s", "274", std::to_string(orientation), path}), 0);
            const int ours = IMG_decompress_bitmap(path.c_str());
            ASSERT_GE(ours, 0);
            const int theirs = ReadWithImageMagick(path, 45, 21, "-auto-orient");
            ASSERT_GE(theirs, 0);
            EXPECT_EQ(imgtest::MaxDifference(ours, theirs), 0);
            // This check relies on the pattern being unchanged by each of the three turns.
            EXPECT_GT(imgtest::MaxDifference(ours, img), 0);  // the page was turned
            IMGLOW_reset();
        }
    }
}

}  // namespace
