// Our files read by independent tools (netpbm, ImageMagick), and their files read by us.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/imgcodecs/CodecTestUtil.h"

using namespace codectest;

namespace {

// Checks that our files and other tools' files agree, in both directions. One way, an image from
// MakePatternImage is saved by the library, turned into PNM by a netpbm program or ImageMagick's
// convert, and compared with the image in memory. The other way, a PPM from SourcePixels is
// converted by convert, netpbm or a Python/libtiff script, decoded by the library, and compared
// with the source pixels. Each test checks first that its tool exists and skips if it is missing;
// the netpbm loop instead passes over missing programs silently. Every test derives from the
// Interop fixture, so it starts from IMGLOW_reset.
const std::string kConvert = "/usr/bin/convert";

// Only ImageMagick's fixed path is checked; the cases that go through convert use no other
// executable.
bool HaveConvert() {
    return HaveTool(kConvert);
}

// ImageMagick with its resource limits lifted for the project (as DESIGN.md says).
int Convert(std::vector<std::string> args, const std::string& out = "") {
    // The executable becomes argv[0], so callers pass only convert's own arguments; out is handed
    // on to RunTool unchanged.
    args.insert(args.begin(), kConvert);
    return RunTool(args, out);
}

// A small colour picture with few colours (so that palette formats keep it exactly).
std::vector<Rgb> SourcePixels(int w, int h, bool grey, bool mono) {
    // Pixels are stored row by row, with index y * w + x; the size_t casts keep w * h from
    // overflowing int.
    std::vector<Rgb> px(size_t(w) * size_t(h));
    const Rgb colors[6] = {{255, 255, 255}, {0, 0, 0},     {200, 30, 30},
                           {30, 160, 40},   {20, 40, 220}, {250, 220, 0}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Blocks are 9 pixels wide and 5 rows tall, each band of rows shifts the colour by 3,
            // and the diagonal x == y adds 4. For example, x = 10, y = 6 gives (1 + 3 + 0) % 6 =
            // 4, the blue entry {20, 40, 220}.
            int k = ((x / 9) + (y / 5) * 3 + (x == y ? 4 : 0)) % 6;
            if (mono) {
                // Mono replaces the index with 1 (black) or 0 (white): it is black where (x/3 +
                // y/2) is a multiple of 3 or on the diagonal. For example, (0, 0) is black and (3,
                // 0) is white.
                k = ((x / 3 + y / 2) % 3 == 0 || x == y) ? 1 : 0;
            }
            Rgb c = colors[k];
            if (grey) {
                // Integer luma weights 30/59/11; {200, 30, 30} gives (6000 + 1770 + 330) / 100 =
                // 81. Because each picture has only six colours, or two in mono, the palette and
                // bilevel formats can keep it exactly.
                int g = (c.r * 30 + c.g * 59 + c.b * 11) / 100;
                c = Rgb{g, g, g};
            }
            px[size_t(y) * w + x] = c;
        }
    }
    return px;
}

class Interop : public ::testing::Test {
protected:
    // Clears library state so a case does not see settings left by the one before.
    void SetUp() override { IMGLOW_reset(); }
};

// --- our files, read by the others ------------------------------------------------

struct OursCase {
    // The type code passed to IMG_save_bitmap.
    int type;
    int bits;
    const char* name;
    std::vector<std::string> tool;  // argv; the file name is appended, PNM on stdout
    // When true, tool is empty (convert picks the format by itself) or holds only an ImageMagick
    // format prefix, not an executable.
    bool viaConvert;                // ImageMagick: "convert FILE ppm:-"
};

class OursReadByTools : public Interop, public ::testing::WithParamInterface<OursCase> {};

TEST_P(OursReadByTools, SamePixels) {
    const OursCase& c = GetParam();
    // For netpbm cases, tool[0] is the executable path that is run; convert cases are checked
    // separately below.
    if (!c.viaConvert && !HaveTool(c.tool[0])) {
        GTEST_SKIP() << c.tool[0] << " is not installed";
    }
    if (c.viaConvert && !HaveConvert()) {
        GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    // The odd width of 157 exercises row padding. The last argument, 300, is the density that
    // RoundTripTest reads back as biXPelsPerMeter.
    int image = MakePatternImage(157, 43, c.bits, 300);
    ASSERT_GE(image, 0);
    // The name and bit count make each case's file distinct, for example "ours_png8".
    const auto path = TempFile(std::string("ours_") + c.name + std::to_string(c.bits));
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), c.type), 0);
    const auto pnm = TempFile(std::string("ours_") + c.name + std::to_string(c.bits) + ".pnm");
    int status;
    if (c.viaConvert) {
        // A prefix forces convert's reader, so {"dcx"} reads "dcx:<path>". "-depth 8" and "ppm:"
        // make the output an 8-bit PPM whatever the source depth.
        status = Convert({c.tool.empty() ? path.string() : c.tool[0] + ":" + path.string(),
                          "-depth", "8", "ppm:" + pnm.string()});
    } else {
        std::vector<std::string> argv = c.tool;
        argv.push_back(path.string());
        status = RunTool(argv, pnm.string());
    }
    ASSERT_EQ(status, 0);
    // Compares the PNM the tool wrote against our image in memory.
    ExpectSamePicture(pnm, image);
    IMG_delete_bitmap(image);
}

// BMP RLE and the "pcxim" row go through convert rather than netpbm. The "pcxim" row writes the
// same 4-bit PCX as the netpbm row under another name. The name plus bits must be unique, because
// they form the gtest case names below.
const OursCase kOurs[] = {
    {IMGTYPE_BMP, 1, "bmp", {"/usr/bin/bmptopnm"}, false},
    {IMGTYPE_BMP, 4, "bmp", {"/usr/bin/bmptopnm"}, false},
    {IMGTYPE_BMP, 8, "bmp", {"/usr/bin/bmptopnm"}, false},
    {IMGTYPE_BMP, 24, "bmp", {"/usr/bin/bmptopnm"}, false},
    {IMGTYPE_DIB, 8, "dib", {"/usr/bin/bmptopnm"}, false},
    {IMGTYPE_BMP_RLE, 1, "bmprle", {}, true},
    {IMGTYPE_BMP_RLE, 4, "bmprle", {}, true},
    {IMGTYPE_BMP_RLE, 8, "bmprle", {}, true},
    {IMGTYPE_PCX, 1, "pcx", {"/usr/bin/pcxtoppm"}, false},
    {IMGTYPE_PCX, 4, "pcx", {"/usr/bin/pcxtoppm"}, false},
    {IMGTYPE_PCX, 8, "pcx", {"/usr/bin/pcxtoppm"}, false},
    {IMGTYPE_PCX, 24, "pcx", {"/usr/bin/pcxtoppm"}, false},
    {IMGTYPE_PCX, 4, "pcxim", {}, true},
    {IMGTYPE_DCX, 8, "dcx", {"dcx"}, true},
    {IMGTYPE_PNG, 1, "png", {"/usr/bin/pngtopnm"}, false},
    {IMGTYPE_PNG, 4, "png", {"/usr/bin/pngtopnm"}, false},
    {IMGTYPE_PNG, 8, "png", {"/usr/bin/pngtopnm"}, false},
    {IMGTYPE_PNG, 24, "png", {"/usr/bin/pngtopnm"}, false},
    {IMGTYPE_CAL, 1, "cal", {"cals"}, true},
};

// Case names are name_bits, for example "pcx_4" and "pcxim_4".
INSTANTIATE_TEST_SUITE_P(Codecs, OursReadByTools, ::testing::ValuesIn(kOurs),
                         [](const ::testing::TestParamInfo<OursCase>& i) {
                             return std::string(i.param.name) + "_" + std::to_string(i.param.bits);
                         });

TEST_F(Interop, OurCalsHeaderCarriesSizeAndDensity) {
    // 2550 × 33 at 1 bit and 300 dpi, so the header's size and density fields have known digits.
    int image = MakePatternImage(2550, 33, 1, 300);
    const auto path = TempFile("hdr.cal");
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), IMGTYPE_CAL), 0);
    std::vector<uint8_t> bytes = ReadAll(path);
    // The header is 16 records of 128 bytes, 2048 bytes in all.
    ASSERT_GE(bytes.size(), 2048u);
    // Returns record i with trailing spaces trimmed. For an all-space record, find_last_not_of
    // gives npos, and npos + 1 wraps to 0, so the result is "": that is what records 11–15 are
    // compared with.
    auto record = [&](int i) {
        std::string r(bytes.begin() + i * 128, bytes.begin() + i * 128 + 128);
        return r.substr(0, r.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(record(0), "srcdocid:");
    EXPECT_EQ(record(1), "dstdocid:");
    EXPECT_EQ(record(6), "rtype: 1");
    EXPECT_EQ(record(7), "rorient: 000,270");
    // The size is written as width then height, each padded to six digits.
    EXPECT_EQ(record(8), "rpelcnt: 002550,000033");
    // The density record stands where the fix-up of the engine expects it.
    EXPECT_EQ(std::string(bytes.begin() + 1152, bytes.begin() + 1152 + 21),
              "rdensty: 0300        ");
    // Record 9, at 9 × 128 = 1152, is compared untrimmed above, over 21 bytes, so the spaces after
    // "0300" are checked too.
    EXPECT_EQ(record(10), "notes:");
    for (int i = 11; i < 16; ++i) {
        EXPECT_EQ(record(i), "") << "record " << i;
    }
    IMG_delete_bitmap(image);
}

TEST_F(Interop, OurRawG4DecodesAsImageMagickG4) {
    if (!HaveConvert()) {
        GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    // A raw G4 stream holds no size, so convert is told "-size 211x37" below to match the image.
    int image = MakePatternImage(211, 37, 1, 200);
    const auto path = TempFile("ours.g4");
    ASSERT_EQ(IMG_save_bitmap(image, path.c_str(), IMGTYPE_G4), 0);
    const auto pnm = TempFile("ours_g4.pnm");
    ASSERT_EQ(
        Convert({"-size", "211x37", "g4:" + path.string(), "-depth", "8", "ppm:" + pnm.string()}),
        0);
    int w = 0, h = 0;
    std::vector<Rgb> px;
    // The PPM is read back and compared pixel by pixel, with no difference allowed.
    ASSERT_TRUE(ReadPnm(pnm, w, h, px));
    EXPECT_EQ(MaxDifference(px, PixelsOf(image)), 0);
    IMG_delete_bitmap(image);
}

// --- their files, read by us --------------------------------------------------------

struct TheirsCase {
    const char* name;
    bool grey;
    bool mono;
    std::vector<std::string> convertArgs;  // between the source and the output
    const char* outPrefix;                 // ImageMagick output format ("" for none)
    const char* ext;
    int tolerance;  // largest channel difference (lossy formats)
    int page;       // page to read (multi-page files)
};

class TheirsReadByUs : public Interop, public ::testing::WithParamInterface<TheirsCase> {};

TEST_P(TheirsReadByUs, SamePixels) {
    const TheirsCase& c = GetParam();
    if (!HaveConvert()) {
        GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    // Odd dimensions; "-size 93x41" in the multi-page arguments below must match them.
    const int w = 93, h = 41;
    std::vector<Rgb> src = SourcePixels(w, h, c.grey, c.mono);
    const auto ppm = TempFile(std::string("src_") + c.name + ".ppm");
    WritePpm(ppm, w, h, src);
    const auto out = TempFile(std::string("theirs_") + c.name + "." + c.ext);
    std::vector<std::string> args;
    // The blank xc:white page becomes page 0 and the source page 1; only the dcx row uses this,
    // with page 1.
    if (c.page > 0) {
        // A multi-page file whose wanted page is the source, after a blank page.
        args = {"-size", "93x41", "xc:white", ppm.string()};
    } else {
        args = {ppm.string()};
    }
    args.insert(args.end(), c.convertArgs.begin(), c.convertArgs.end());
    // The prefix is joined to the path with no separator, for example "bmp3:/…/theirs_bmp8.bmp";
    // an empty prefix lets convert choose the format by extension.
    args.push_back(std::string(c.outPrefix) + out.string());
    ASSERT_EQ(Convert(args), 0);
    // IMG_decompress_bitmap_page reads the page at c.page; the other reader is used for
    // single-page files.
    int image = c.page > 0 ? IMG_decompress_bitmap_page(out.c_str(), c.page)
                           : IMG_decompress_bitmap(out.c_str());
    ASSERT_GE(image, 0) << "read gave " << image;
    ImgKitHeader hd = HeaderOf(image);
    EXPECT_EQ(hd.biWidth, w);
    EXPECT_EQ(hd.biHeight, h);
    // The tolerance is the largest allowed channel difference: 0 for lossless formats, 40 to 120
    // for the JPEG rows.
    EXPECT_LE(MaxDifference(PixelsOf(image), src), c.tolerance);
    IMG_delete_bitmap(image);
}

// The grey flag is set where convert's output is grey, so that the source is grey too; the mono
// flag gives a black-and-white source for bilevel outputs and the RGB565 BMP. Only the JPEG rows
// allow a difference, and only dcx reads page 1.
const TheirsCase kTheirs[] = {
    {"bmp24", false, false, {}, "bmp3:", "bmp", 0, 0},
    {"bmp8", false, false, {"-type", "Palette"}, "bmp3:", "bmp", 0, 0},
    {"bmp1", false, true, {"-type", "Bilevel"}, "bmp3:", "bmp", 0, 0},
    {"bmprle8", false, false, {"-type", "Palette", "-compress", "RLE"}, "bmp3:", "bmp", 0, 0},
    {"bmpv5", false, false, {}, "bmp:", "bmp", 0, 0},
    {"bmp16", false, true, {"-define", "bmp:subtype=RGB565"}, "bmp:", "bmp", 0, 0},
    {"bmp32", false, false, {"-alpha", "on"}, "bmp:", "bmp", 0, 0},
    {"bmpos2", false, false, {"-type", "Palette"}, "bmp2:", "bmp", 0, 0},
    {"pcx24", false, false, {}, "pcx:", "pcx", 0, 0},
    {"pcx8", false, false, {"-type", "Palette"}, "pcx:", "pcx", 0, 0},
    {"pcx1", false, true, {"-type", "Bilevel"}, "pcx:", "pcx", 0, 0},
    {"dcx", false, false, {"-type", "Palette"}, "dcx:", "dcx", 0, 1},
    {"png24", false, false, {}, "png24:", "png", 0, 0},
    {"png8", false, false, {}, "png8:", "png", 0, 0},
    {"pnggrey", true, false, {"-colorspace", "Gray"}, "png:", "png", 0, 0},
    {"png1", false, true, {"-type", "Bilevel"}, "png:", "png", 0, 0},
    {"pngalpha", false, false, {"-alpha", "on"}, "png32:", "png", 0, 0},
    {"pnginterlaced", false, false, {"-interlace", "PNG"}, "png24:", "png", 0, 0},
    {"png16", false, false, {"-depth", "16"}, "png48:", "png", 0, 0},
    {"jpg", false, false, {"-quality", "95"}, "jpg:", "jpg", 80, 0},
    {"jpggrey", true, false, {"-quality", "95", "-colorspace", "Gray"}, "jpg:", "jpg", 60, 0},
    {"jpgprogressive", false, false, {"-interlace", "JPEG"}, "jpg:", "jpg", 120, 0},
    {"jpgcmyk", false, false, {"-colorspace", "CMYK", "-quality", "95"}, "jpg:", "jpg", 40, 0},
    {"gif", false, false, {}, "gif:", "gif", 0, 0},
    {"gifinterlaced", false, false, {"-interlace", "GIF"}, "gif:", "gif", 0, 0},
    {"gif1", false, true, {"-type", "Bilevel"}, "gif:", "gif", 0, 0},
    {"cals", false, true, {"-type", "Bilevel"}, "cals:", "cal", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Codecs, TheirsReadByUs, ::testing::ValuesIn(kTheirs),
                         [](const ::testing::TestParamInfo<TheirsCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Interop, NetpbmFilesReadByUs) {
    struct Tool {
        const char* name;
        std::vector<std::string> argv;
        bool mono;
    };
    const Tool tools[] = {
        {"ppmtopcx.pcx", {"/usr/bin/ppmtopcx"}, false},
        {"ppmtopcx24.pcx", {"/usr/bin/ppmtopcx", "-24bit"}, false},
        {"ppmtobmp.bmp", {"/usr/bin/ppmtobmp"}, false},
        {"ppmtobmpos2.bmp", {"/usr/bin/ppmtobmp", "-os2"}, false},
        {"pnmtopng.png", {"/usr/bin/pnmtopng"}, false},
        {"ppmtogif.gif", {"/usr/bin/ppmtogif"}, false},
    };
    // A program that is not installed is passed over with continue, not skipped, so the test
    // passes even when no tool is present.
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        if (!HaveTool(t.argv[0])) {
            continue;
        }
        const int w = 77, h = 29;
        // mono is false in every row, so each tool gets the six-colour picture.
        std::vector<Rgb> src = SourcePixels(w, h, false, t.mono);
        const auto ppm = TempFile(std::string("np_") + t.name + ".ppm");
        WritePpm(ppm, w, h, src);
        std::vector<std::string> argv = t.argv;
        argv.push_back(ppm.string());
        const auto out = TempFile(t.name);
        // Each netpbm program writes its file to stdout, which RunTool stores in out.
        ASSERT_EQ(RunTool(argv, out.string()), 0);
        int image = IMG_decompress_bitmap(out.c_str());
        ASSERT_GE(image, 0) << "read gave " << image;
        EXPECT_EQ(MaxDifference(PixelsOf(image), src), 0);
        IMG_delete_bitmap(image);
    }
}

// ImageMagick writes G3 rows of the standard fax width, 1728 pixels.
TEST_F(Interop, ImageMagickRawG3ReadGivenItsSize) {
    if (!HaveConvert()) {
        GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    // The source is bilevel and exactly fax width, so convert's G3 rows need no resizing and the
    // pixels can match exactly.
    const int w = 1728, h = 21;
    std::vector<Rgb> src = SourcePixels(w, h, false, true);
    const auto ppm = TempFile("rawsrc.ppm");
    WritePpm(ppm, w, h, src);
    const auto out = TempFile("im.g3");
    ASSERT_EQ(Convert({ppm.string(), "-type", "Bilevel", "g3:" + out.string()}), 0);
    // A raw stream has no header, so its type, width, height and density (200) are passed in.
    int image = IMG_decompress_raw_bitmap(out.c_str(), IMGTYPE_G3, w, h, 200);
    ASSERT_GE(image, 0) << "read gave " << image;
    EXPECT_EQ(MaxDifference(PixelsOf(image), src), 0);
    IMG_delete_bitmap(image);
}

// A T.6 stream made by libtiff (through Python's imaging library): the strip of a G4
// TIFF, in both bit orders, read as raw G4 given its size.
TEST_F(Interop, LibtiffG4StreamReadGivenItsSize) {
    const std::string python = "/usr/bin/python3";
    if (!HaveTool(python)) {
        GTEST_SKIP() << "Debian's python3 is not installed";
    }
    // The width 150 is not a multiple of 8, so the last byte of each row is partial.
    const int w = 150, h = 47;
    std::vector<Rgb> src = SourcePixels(w, h, false, true);
    const auto ppm = TempFile("g4src.ppm");
    WritePpm(ppm, w, h, src);
    const auto msb = TempFile("lt.g4");
    const auto lsb = TempFile("lt_fo.g4");
    const auto tif = TempFile("lt.tif");
    // The script inverts the greyscale source, makes it bilevel, and saves a libtiff Group 4 TIFF
    // whose RowsPerStrip (tag 278) is the full height, so there is one strip. It then cuts that
    // strip out using StripOffsets (273) and StripByteCounts (279), writes it to argv[3], and
    // writes a copy with each byte's bits reversed to argv[4]; for example, 0x01 becomes 0x80.
    const std::string script =
        "import sys\n"
        "from PIL import Image, ImageOps, TiffImagePlugin\n"
        "TiffImagePlugin.WRITE_LIBTIFF = True\n"
        "im = ImageOps.invert(Image.open(sys.argv[1]).convert('L')).convert('1')\n"
        "im.save(sys.argv[2], compression='group4', tiffinfo={278: im.size[1]})\n"
        "t = Image.open(sys.argv[2])\n"
        "f = open(sys.argv[2], 'rb').read()\n"
        "o, n = t.tag_v2[273][0], t.tag_v2[279][0]\n"
        "data = f[o:o + n]\n"
        "open(sys.argv[3], 'wb').write(data)\n"
        "rev = bytes(int('{:08b}'.format(b)[::-1], 2) for b in data)\n"
        "open(sys.argv[4], 'wb').write(rev)\n";
    const auto py = TempFile("g4.py");
    WriteAll(py, std::vector<uint8_t>(script.begin(), script.end()));
    // The script's argv order is source PPM, TIFF, then the first-order and reversed-order
    // streams.
    ASSERT_EQ(
        RunTool({python, py.string(), ppm.string(), tif.string(), msb.string(), lsb.string()}), 0);
    // The stream in the first bit order is read as IMGTYPE_G4, and the reversed copy as
    // IMGTYPE_G4_FO; both must give the source exactly.
    for (auto [path, type] :
         {std::pair{msb, int(IMGTYPE_G4)}, std::pair{lsb, int(IMGTYPE_G4_FO)}}) {
        SCOPED_TRACE(type);
        int image = IMG_decompress_raw_bitmap(path.c_str(), type, w, h, 200);
        ASSERT_GE(image, 0) << "read gave " << image;
        EXPECT_EQ(MaxDifference(PixelsOf(image), src), 0);
        IMG_delete_bitmap(image);
    }
}

}  // namespace
