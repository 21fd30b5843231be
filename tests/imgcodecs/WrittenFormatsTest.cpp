// The formats the library writes but does not read: our files read back by independent
// readers (netpbm, ImageMagick, Ghostscript, PIL, LibreOffice), and where no reader exists
// (MO:DCA IOCA, PCL) the file's structure checked against the published layout and its
// image data decoded here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/imgcodecs/CodecTestUtil.h"

using namespace codectest;

namespace {

// Fixed tool paths. The tests skip themselves when a tool's file is absent.
const std::string kConvert = "/usr/bin/convert";
const std::string kPython = "/usr/bin/python3";
const std::string kGhostscript = "/usr/bin/gs";

// Rows end partway through a byte, and a 16- or 32-bit unit, so each writer's padding of a short
// last byte is exercised.
constexpr int kWidth = 1001;  // odd, and not a multiple of 8, 16 or 32
constexpr int kHeight = 777;

// A sheet of text-like strokes: rows of glyphs made of two-pixel strokes (bars, stems,
// diagonals) in cells of several sizes, a frame on the outermost pixels and strokes that
// end on the last column.
bool Ink(int x, int y, int width, int height) {
    // The outermost ring of pixels is always ink, so the first and last column and row carry ink
    // in every format.
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
        return true;
    }
    // Cell sizes change every 60 rows: widths 9, 12, 15 or 18 and heights 14, 18 or 22. This
    // varies the run lengths a coder meets.
    const int cellW = 9 + (y / 60) % 4 * 3;
    const int cellH = 14 + (y / 60) % 3 * 4;
    const int cx = x % cellW, cy = y % cellH;
    // Multiplication binds tighter than ^, so the column index and the row index are each scaled
    // and then xored. Bits 0 to 5 of the result choose which of the six strokes a glyph has.
    const uint32_t glyph = uint32_t(x / cellW) * 2654435761u ^ uint32_t(y / cellH) * 40503u;
    const int stroke = 2;
    const bool left = (glyph & 1) && cx < stroke;
    // Strokes stay inside the glyph area, which leaves the last 3 columns and last 4 rows of each
    // cell blank. The right and bottom strokes sit just before that gap.
    const bool right = (glyph & 2) && cx >= cellW - 3 - stroke && cx < cellW - 3;
    const bool top = (glyph & 4) && cy < stroke;
    const bool middle = (glyph & 8) && cy >= cellH / 2 - 1 && cy < cellH / 2 - 1 + stroke;
    const bool bottom = (glyph & 16) && cy >= cellH - 4 - stroke && cy < cellH - 4;
    // A pixel is on the diagonal when it lies close to the line from the cell's corner to (cellW -
    // 3, cellH - 4), measured in cross-multiplied units. The band is under cellW * 2 of those
    // units wide.
    const bool diagonal = (glyph & 32) && std::abs(cx * (cellH - 4) - cy * (cellW - 3)) < cellW * 2;
    const bool inGlyph = cx < cellW - 3 && cy < cellH - 4;
    return inGlyph && (left || right || top || middle || bottom || diagonal);
}

int MakeSheet(int width, int height, int dpi) {
    return MakeBilevelImage(width, height, dpi,
                            [width, height](int x, int y) { return Ink(x, y, width, height); });
}

// Ink (black) per pixel of a picture read back, or of our image.
using InkMap = std::vector<bool>;

// A pixel counts as ink when its mean channel is below 128. For example (100, 100, 100) sums to
// 300, which is under 384.
InkMap InkOf(const std::vector<Rgb>& px) {
    InkMap ink(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        ink[i] = px[i].r + px[i].g + px[i].b < 3 * 128;
    }
    return ink;
}

// Crops the top-left cutW x cutH pixels out of a map that is width pixels wide. The map needs at
// least cutH rows of width pixels.
InkMap Cut(const InkMap& ink, int width, int cutW, int cutH) {
    InkMap out(size_t(cutW) * size_t(cutH));
    for (int y = 0; y < cutH; ++y) {
        for (int x = 0; x < cutW; ++x) {
            out[size_t(y) * size_t(cutW) + size_t(x)] = ink[size_t(y) * size_t(width) + size_t(x)];
        }
    }
    return out;
}

// Counts the positions where the maps disagree, over a's length. b must be at least as long as a.
int CountDifferent(const InkMap& a, const InkMap& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        n += a[i] != b[i];
    }
    return n;
}

// Ink of a that has no ink of b within one pixel.
int StrayInk(const InkMap& a, const InkMap& b, int width, int height) {
    int stray = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!a[size_t(y) * size_t(width) + size_t(x)]) {
                continue;
            }
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < width && ny < height &&
                           b[size_t(ny) * size_t(width) + size_t(nx)];
                }
            }
            stray += !near;
        }
    }
    return stray;
}

// How a reader is run: it writes a netpbm file to out.
using ReaderFn = std::function<int(const std::string& file, int dpi, const std::string& out)>;

// The tool gets only the file name, and RunTool's second argument names out as where the result
// goes. The dpi argument is not used.
ReaderFn Netpbm(const std::string& tool) {
    return [tool](const std::string& file, int, const std::string& out) {
        return RunTool({tool, file}, out);
    };
}

// ImageMagick, rendering vector formats at the file's resolution.
ReaderFn ImageMagick(const std::string& coder) {
    // The coder prefix makes ImageMagick use that reader whatever the file is named; the test
    // files end in ".out". -density sets the rendering resolution for vector formats, and -depth 8
    // gives a plain 8-bit PPM.
    return [coder](const std::string& file, int dpi, const std::string& out) {
        return RunTool({kConvert, "-density", std::to_string(dpi), coder + ":" + file, "-depth",
                        "8", "ppm:" + out});
    };
}

// PIL: the picture as greyscale (mode "1" bits as PIL hands them out: a set bit is 255).
int Pil(const std::string& file, int, const std::string& out) {
    // The script receives the input and output paths as sys.argv[1] and sys.argv[2]. Conversion to
    // RGB lets a mode "1" image be saved as PPM.
    return RunTool({kPython, "-c",
                    "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                    "im.convert('RGB').save(sys.argv[2], 'PPM')\n",
                    file, out});
}

// Ghostscript, rendering at the file's resolution onto the bounding box.
int Ghostscript(const std::string& file, int dpi, const std::string& out) {
    // -dEPSCrop makes the page the EPS bounding box, so the raster's size follows the image and
    // the dpi rather than a paper size.
    return RunTool({kGhostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                    "-r" + std::to_string(dpi), "-sDEVICE=ppmraw", "-sOutputFile=" + out, file});
}

// LibreOffice opens a metafile with Draw, which may be missing where only its office
// programs are installed.
const char* const kLibreOfficeDraw = "/usr/lib/libreoffice/share/registry/draw.xcd";

// LibreOffice's Draw, exporting the picture at its own size.
int LibreOffice(const std::string& file, int, const std::string& out) {
    // Output goes to a directory "lo" next to out, and the profile directory is named after out's
    // stem so each case gets its own.
    const std::filesystem::path dir = std::filesystem::path(out).parent_path() / "lo";
    // A profile of its own: runs at the same time would otherwise share one and fail.
    const std::string profile =
        "-env:UserInstallation=file://" + (dir / std::filesystem::path(out).stem()).string();
    const int rc = RunTool({"/usr/bin/soffice", profile, "--headless", "--convert-to", "png",
                            "--outdir", dir.string(), file});
    if (rc != 0) {
        return rc;
    }
    // soffice names its output after the input's stem in the chosen directory. pngtopnm then turns
    // it into the netpbm file the caller expects.
    const auto png = dir / (std::filesystem::path(file).stem().string() + ".png");
    return RunTool({"/usr/bin/pngtopnm", png.string()}, out);
}

// How the reader's picture is compared with the saved image.
enum class Match {
    Exact,     // every pixel
    Sheet,     // every pixel of the MacPaint sheet (the image's top-left 576 x 720)
    Inverted,  // every pixel, black and white exchanged (PIL's view of set bits)
    NearInk,   // a rendering: each ink pixel within one pixel of ink of the other
};

struct RoundTripCase {
    const char* name;
    int type;
    // This is a path tested with std::filesystem::exists. For LibreOffice it is a Draw registry
    // file rather than the program, because Draw can be absent even when soffice is present.
    const char* tool;  // a file of the reader (its program), for skipping when it is missing
    ReaderFn reader;
    Match match;
};

// Each run takes one reader case and one resolution.
class WrittenFormats : public ::testing::TestWithParam<std::tuple<RoundTripCase, int>> {
protected:
    // Resets the library before each run so no state carries over between parameter combinations.
    void SetUp() override { IMGLOW_reset(); }
};

TEST_P(WrittenFormats, IndependentReaderSeesTheSheet) {
    const auto& [c, dpi] = GetParam();
    // The existence check is on the file in the case, not on a search of PATH.
    if (!std::filesystem::exists(c.tool)) {
        GTEST_SKIP() << c.tool << " is not installed";
    }
    const int image = MakeSheet(kWidth, kHeight, dpi);
    ASSERT_GE(image, 0);
    // The dpi is part of the file names, so the 200 and 400 dpi runs of a case write different
    // files.
    const std::string stem = std::string(c.name) + std::to_string(dpi);
    const auto file = TempFile(stem + ".out");
    ASSERT_EQ(IMG_save_bitmap(image, file.c_str(), c.type), 0);
    const auto pnm = TempFile(stem + ".pnm");
    ASSERT_EQ(c.reader(file.string(), dpi, pnm.string()), 0) << c.tool;
    int w = 0, h = 0;
    std::vector<Rgb> px;
    ASSERT_TRUE(ReadPnm(pnm, w, h, px));
    // The reference ink comes from the library's own pixels, not from Ink(), so the comparison
    // covers only what the writer had to carry.
    const InkMap ours = InkOf(PixelsOf(image));
    const InkMap theirs = InkOf(px);
    switch (c.match) {
        case Match::Exact:
            ASSERT_EQ(w, kWidth);
            ASSERT_EQ(h, kHeight);
            EXPECT_EQ(CountDifferent(theirs, ours), 0);
            break;
        case Match::Sheet:
            // A MacPaint file is always 576 x 720. The sheet is 1001 x 777, so the reader's
            // picture is the image's top-left corner.
            ASSERT_EQ(w, 576);
            ASSERT_EQ(h, 720);
            EXPECT_EQ(CountDifferent(theirs, Cut(ours, kWidth, 576, 720)), 0);
            break;
        case Match::Inverted: {
            ASSERT_EQ(w, kWidth);
            ASSERT_EQ(h, kHeight);
            // vector<bool>::flip inverts every element, which turns the reference into PIL's
            // white-for-set-bit view.
            InkMap flipped = ours;
            flipped.flip();
            EXPECT_EQ(CountDifferent(theirs, flipped), 0);
            break;
        }
        case Match::NearInk:
            // A rendering may add a row or column where the frame falls between pixels.
            ASSERT_NEAR(w, kWidth, 1);
            ASSERT_NEAR(h, kHeight, 1);
            // Both maps are cropped to the size they share, so a one-pixel margin added or dropped
            // by the renderer is left out.
            const InkMap cut = Cut(theirs, w, std::min(w, kWidth), std::min(h, kHeight));
            const InkMap mine = Cut(ours, kWidth, std::min(w, kWidth), std::min(h, kHeight));
            // The check runs both ways: no ink the renderer invented, and no ink of ours that it
            // lost, each within one pixel.
            EXPECT_EQ(StrayInk(cut, mine, std::min(w, kWidth), std::min(h, kHeight)), 0);
            EXPECT_EQ(StrayInk(mine, cut, std::min(w, kWidth), std::min(h, kHeight)), 0);
            break;
    }
    IMG_delete_bitmap(image);
}

// ImageMagick's MacPaint reader misplaces the runs of netpbm's files as of ours, so netpbm
// alone reads them back. PIL takes a set bit of XBM and of a Photoshop bitmap as white.
const RoundTripCase kRoundTrips[] = {
    {"xbm_netpbm", IMGTYPE_XBM, "/usr/bin/xbmtopbm", Netpbm("/usr/bin/xbmtopbm"), Match::Exact},
    {"xbm_magick", IMGTYPE_XBM, "/usr/bin/convert", ImageMagick("xbm"), Match::Exact},
    {"xbm_pil", IMGTYPE_XBM, "/usr/bin/python3", Pil, Match::Inverted},
    {"mac_netpbm", IMGTYPE_MAC, "/usr/bin/macptopbm", Netpbm("/usr/bin/macptopbm"), Match::Sheet},
    {"iff_netpbm", IMGTYPE_IFF, "/usr/bin/ilbmtoppm", Netpbm("/usr/bin/ilbmtoppm"), Match::Exact},
    {"ras_netpbm", IMGTYPE_RAS, "/usr/bin/rasttopnm", Netpbm("/usr/bin/rasttopnm"), Match::Exact},
    {"ras_magick", IMGTYPE_RAS, "/usr/bin/convert", ImageMagick("sun"), Match::Exact},
    {"ras_pil", IMGTYPE_RAS, "/usr/bin/python3", Pil, Match::Exact},
    {"psd_magick", IMGTYPE_PSD, "/usr/bin/convert", ImageMagick("psd"), Match::Exact},
    {"psd_pil", IMGTYPE_PSD, "/usr/bin/python3", Pil, Match::Inverted},
    {"pct_magick", IMGTYPE_PCT, "/usr/bin/convert", ImageMagick("pict"), Match::Exact},
    {"wmf_magick", IMGTYPE_WMF, "/usr/bin/convert", ImageMagick("wmf"), Match::NearInk},
    {"wmf_libreoffice", IMGTYPE_WMF, kLibreOfficeDraw, LibreOffice, Match::NearInk},
    {"eps_gs", IMGTYPE_EPS, "/usr/bin/gs", Ghostscript, Match::NearInk},
    {"xeroxeps_gs", IMGTYPE_XEROX_EPS, "/usr/bin/gs", Ghostscript, Match::NearInk},
};

// The 15 reader cases times two resolutions give 30 tests, named for example "xbm_netpbm_200".
INSTANTIATE_TEST_SUITE_P(Readers, WrittenFormats,
                         ::testing::Combine(::testing::ValuesIn(kRoundTrips),
                                            ::testing::Values(200, 400)),
                         [](const ::testing::TestParamInfo<std::tuple<RoundTripCase, int>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" +
                                    std::to_string(std::get<1>(i.param));
                         });

// --- what a save records: the plan and the writer agree ---------------------------------

struct PlanCase {
    // A file-name suffix and the test name.
    const char* name;
    int type;
    int bits, width, height, dpi;
    // Both IMGLOW_plan_save and IMG_save_bitmap must return this code.
    int rc;                                          // of the plan and of the save
    // The expected header after planning. A planned dpi of 0 means the format records no
    // resolution. These fields are only checked when rc is 0.
    int plannedW = 0, plannedH = 0, plannedDpi = 0;  // when rc is 0
};

class SavePlan : public ::testing::TestWithParam<PlanCase> {
protected:
    void SetUp() override { IMGLOW_reset(); }
};

TEST_P(SavePlan, TellsWhatTheFileRecords) {
    const PlanCase& c = GetParam();
    const int image = MakePatternImage(c.width, c.height, c.bits, c.dpi);
    ASSERT_GE(image, 0);
    ImgKitHeader h = HeaderOf(image);
    // The plan rewrites h in place to the size, resolution and depth the file will record, without
    // writing anything.
    ASSERT_EQ(IMGLOW_plan_save(c.type, &h), c.rc);
    if (c.rc == 0) {
        EXPECT_EQ(h.biWidth, c.plannedW);
        EXPECT_EQ(h.biHeight, c.plannedH);
        EXPECT_EQ(h.biXPelsPerMeter, c.plannedDpi);
        EXPECT_EQ(h.biYPelsPerMeter, c.plannedDpi);
        EXPECT_EQ(h.biBitCount, c.bits);
    }
    const auto file = TempFile(std::string("plan_") + c.name);
    // The real save must agree with the plan. A file must exist only when the save succeeded, so a
    // refused save leaves nothing behind.
    EXPECT_EQ(IMG_save_bitmap(image, file.c_str(), c.type), c.rc);
    EXPECT_EQ(std::filesystem::exists(file), c.rc == 0);
    IMG_delete_bitmap(image);
}

// The PCL cases show the resolution rounding up to a supported value and 1200 dpi falling to 600.
// PSD without a dpi records 72. mca_dpi at 3,277 dpi would give 32,770 units under the dpi * 10
// rule checked for MO:DCA below. The two PCT cases mark the boundary: a 16,382-pixel 8-bit row is
// accepted and 16,383 is not. lsd has no writer at all.
const PlanCase kPlans[] = {
    {"tif", IMGTYPE_TIF_G4, 1, 101, 77, 200, 0, 101, 77, 200},
    {"mac_cut", IMGTYPE_MAC, 1, 1001, 777, 200, 0, 576, 720, 0},
    {"mac_padded", IMGTYPE_MAC, 1, 100, 50, 300, 0, 576, 720, 0},
    {"xbm", IMGTYPE_XBM, 1, 101, 77, 200, 0, 101, 77, 0},
    {"ras", IMGTYPE_RAS, 8, 101, 77, 200, 0, 101, 77, 0},
    {"pcl_200", IMGTYPE_PCL, 1, 101, 77, 200, 0, 101, 77, 200},
    {"pcl_400", IMGTYPE_PCL, 1, 101, 77, 400, 0, 101, 77, 600},
    {"pcl_1200", IMGTYPE_PCL, 1, 101, 77, 1200, 0, 101, 77, 600},
    {"pcl_50", IMGTYPE_PCL, 1, 101, 77, 50, 0, 101, 77, 75},
    {"eps_colour", IMGTYPE_EPS, 8, 101, 77, 200, 0, 101, 77, 200},
    {"psd_no_dpi", IMGTYPE_PSD, 1, 101, 77, 0, 0, 101, 77, 72},
    {"mca", IMGTYPE_MCA, 1, 101, 77, 240, 0, 101, 77, 240},
    {"xerox_colour", IMGTYPE_XEROX_EPS, 8, 101, 77, 200, IMGERR_NEEDS_1BIT},
    {"xbm_colour", IMGTYPE_XBM, 8, 101, 77, 200, IMGERR_NEEDS_1BIT},
    {"mac_colour", IMGTYPE_MAC, 4, 101, 77, 200, IMGERR_NEEDS_1BIT},
    {"pcl_colour", IMGTYPE_PCL, 24, 101, 77, 200, IMGERR_NEEDS_1BIT},
    {"mca_colour", IMGTYPE_MCA, 8, 101, 77, 200, IMGERR_NEEDS_1BIT},
    {"mca_dpi", IMGTYPE_MCA, 1, 101, 77, 3277, IMGERR_UNSUPPORTED},
    {"mca_tall", IMGTYPE_MCA, 1, 8, 32768, 200, IMGERR_UNSUPPORTED},
    {"psd_wide", IMGTYPE_PSD, 1, 30001, 8, 200, IMGERR_UNSUPPORTED},
    {"wmf_tall", IMGTYPE_WMF, 1, 8, 32768, 200, IMGERR_UNSUPPORTED},
    {"pct_row", IMGTYPE_PCT, 8, 16383, 4, 200, IMGERR_UNSUPPORTED},
    {"pct_widest_row", IMGTYPE_PCT, 8, 16382, 4, 200, 0, 16382, 4, 200},
    {"iff_wide", IMGTYPE_IFF, 1, 65536, 2, 200, IMGERR_UNSUPPORTED},
    {"lsd_read_only", IMGTYPE_LSD, 1, 101, 77, 200, IMGERR_UNSUPPORTED},
};

// Each test is named after its case, for example "Types/SavePlan.TellsWhatTheFileRecords/pcl_400".
INSTANTIATE_TEST_SUITE_P(Types, SavePlan, ::testing::ValuesIn(kPlans),
                         [](const ::testing::TestParamInfo<PlanCase>& i) { return i.param.name; });

// --- colour where the format holds it ----------------------------------------------------

struct ColourCase {
    const char* name;
    int type;
    int bits;
    const char* tool;
    ReaderFn reader;
};

class ColourWritten : public ::testing::TestWithParam<ColourCase> {
protected:
    void SetUp() override { IMGLOW_reset(); }
};

// Unlike the bilevel round trips, this one checks colours through ExpectSamePicture on the
// reader's output.
TEST_P(ColourWritten, SameColours) {
    const ColourCase& c = GetParam();
    // HaveTool is used here, whereas IndependentReaderSeesTheSheet tests the path with
    // std::filesystem::exists.
    if (!HaveTool(c.tool)) {
        GTEST_SKIP() << c.tool << " is not installed";
    }
    // 157 x 43 is odd in both directions, so rows of 4-bit and 24-bit pixels end partway through a
    // byte or a word.
    const int image = MakePatternImage(157, 43, c.bits, 300);
    ASSERT_GE(image, 0);
    const auto file = TempFile(std::string("colour_") + c.name);
    ASSERT_EQ(IMG_save_bitmap(image, file.c_str(), c.type), 0);
    const auto pnm = TempFile(std::string("colour_") + c.name + ".pnm");
    ASSERT_EQ(c.reader(file.string(), 300, pnm.string()), 0);
    ExpectSamePicture(pnm, image);
    IMG_delete_bitmap(image);
}

// Each bit depth of a format is read by a reader that handles it. For PSD and RAS at 8 bits that
// is PIL rather than ImageMagick.
const ColourCase kColours[] = {
    {"psd_4", IMGTYPE_PSD, 4, "/usr/bin/convert", ImageMagick("psd")},
    {"psd_8", IMGTYPE_PSD, 8, "/usr/bin/python3", Pil},
    {"psd_24", IMGTYPE_PSD, 24, "/usr/bin/convert", ImageMagick("psd")},
    {"pct_4", IMGTYPE_PCT, 4, "/usr/bin/convert", ImageMagick("pict")},
    {"pct_8", IMGTYPE_PCT, 8, "/usr/bin/convert", ImageMagick("pict")},
    {"pct_24", IMGTYPE_PCT, 24, "/usr/bin/convert", ImageMagick("pict")},
    {"iff_4", IMGTYPE_IFF, 4, "/usr/bin/ilbmtoppm", Netpbm("/usr/bin/ilbmtoppm")},
    {"iff_8", IMGTYPE_IFF, 8, "/usr/bin/ilbmtoppm", Netpbm("/usr/bin/ilbmtoppm")},
    {"iff_24", IMGTYPE_IFF, 24, "/usr/bin/ilbmtoppm", Netpbm("/usr/bin/ilbmtoppm")},
    {"ras_4", IMGTYPE_RAS, 4, "/usr/bin/rasttopnm", Netpbm("/usr/bin/rasttopnm")},
    {"ras_8", IMGTYPE_RAS, 8, "/usr/bin/python3", Pil},
    {"ras_24", IMGTYPE_RAS, 24, "/usr/bin/convert", ImageMagick("sun")},
    {"wmf_4", IMGTYPE_WMF, 4, "/usr/bin/convert", ImageMagick("wmf")},
    {"wmf_8", IMGTYPE_WMF, 8, "/usr/bin/convert", ImageMagick("wmf")},
    {"wmf_24", IMGTYPE_WMF, 24, "/usr/bin/convert", ImageMagick("wmf")},
    {"eps_8", IMGTYPE_EPS, 8, "/usr/bin/gs", Ghostscript},
    {"eps_24", IMGTYPE_EPS, 24, "/usr/bin/gs", Ghostscript},
};

INSTANTIATE_TEST_SUITE_P(Formats, ColourWritten, ::testing::ValuesIn(kColours),
                         [](const ::testing::TestParamInfo<ColourCase>& i) {
                             return i.param.name;
                         });

// --- MO:DCA IOCA: the structure of the published layout ---------------------------------

uint32_t Be16At(const std::vector<uint8_t>& b, size_t at) {
    // Big-endian reads through vector::at. An offset past the end throws std::out_of_range, which
    // gtest reports as a failure of the test instead of reading out of bounds.
    return uint32_t(b.at(at)) << 8 | b.at(at + 1);
}
uint32_t Be24At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) << 16 | Be16At(b, at + 1);
}

// One structured field: its 3-byte identifier and the bytes after its introducer.
struct Field {
    uint32_t id = 0;
    std::vector<uint8_t> data;
};

// The structured fields of a file: each 0x5A, a length that counts the 8-byte introducer
// and the data, and the identifier. Fails the test on a broken chain.
std::vector<Field> Fields(const std::vector<uint8_t>& file) {
    // The length counts the bytes after the 0x5A. A field of length 8 has no data, and the next
    // field starts 9 bytes later.
    std::vector<Field> out;
    size_t at = 0;
    while (at < file.size()) {
        EXPECT_EQ(file[at], 0x5A) << "at " << at;
        // Nine bytes are the least a field can take: the 0x5A plus its 8-byte introducer.
        if (file[at] != 0x5A || at + 9 > file.size()) {
            ADD_FAILURE() << "broken field at " << at;
            return {};
        }
        const size_t length = Be16At(file, at + 1);
        // A length under 8 could not hold the introducer, and one running past the end means the
        // file was cut short. Either way the chain is given up and an empty list returned.
        if (length < 8 || at + 1 + length > file.size()) {
            ADD_FAILURE() << "bad length " << length << " at " << at;
            return {};
        }
        Field f;
        f.id = Be24At(file, at + 3);
        // Flag byte zero is expected. The two bytes after it, before the data, are not checked.
        EXPECT_EQ(file[at + 6], 0) << "flags at " << at;
        f.data.assign(file.begin() + long(at + 9), file.begin() + long(at + 1 + length));
        out.push_back(std::move(f));
        at += 1 + length;
    }
    return out;
}

// Identifiers the layout allows. Any other identifier fails the test in Pages. Begin fields have
// 0xA8 as their middle byte and End fields 0xA9, and a pair shares its last byte.
const std::map<uint32_t, std::string> kFieldNames = {
    {0xD3A8A8, "BDT"}, {0xD3A9A8, "EDT"}, {0xD3A8AF, "BPG"}, {0xD3A9AF, "EPG"}, {0xD3A8C9, "BAG"},
    {0xD3A9C9, "EAG"}, {0xD3A6AF, "PGD"}, {0xD3A8FB, "BIM"}, {0xD3A9FB, "EIM"}, {0xD3A8C7, "BOG"},
    {0xD3A9C7, "EOG"}, {0xD3A66B, "OBD"}, {0xD3AC6B, "OBP"}, {0xD3ABFB, "MIO"}, {0xD3A6FB, "IDD"},
    {0xD3EEFB, "IPD"}, {0xD3EEEE, "NOP"},
};

// units is the resolution in units per ten inches, taken from the page descriptor. g4 is the coded
// image gathered from all Image Data parameters of the page.
struct IocaPage {
    int width = 0, height = 0, units = 0;
    std::vector<uint8_t> g4;
};

// Checks that Begin and End fields pair up with their names, that the fields stand where
// the layout puts them, and returns the image of each page: its size and resolution (as
// the page, object area, image descriptor and image segment each give them) and its coded
// data.
std::vector<IocaPage> Pages(const std::vector<Field>& fields) {
    // open is a stack of unmatched Begin fields. sequence records every named field but NOP, in
    // order, to compare with the expected layout at the end. segment gathers the IOCA bytes of the
    // current page's IPD fields.
    std::vector<IocaPage> pages;
    std::vector<const Field*> open;
    std::string sequence;
    std::vector<uint8_t> segment;
    for (const Field& f : fields) {
        auto name = kFieldNames.find(f.id);
        EXPECT_NE(name, kFieldNames.end()) << std::hex << f.id;
        if (name == kFieldNames.end() || name->second == "NOP") {
            continue;
        }
        sequence += name->second + " ";
        // The middle byte of the identifier tells a Begin (0xA8) from an End (0xA9). Other fields
        // leave the stack alone.
        const uint8_t kind = uint8_t(f.id >> 8);
        if (kind == 0xA8) {
            open.push_back(&f);
        } else if (kind == 0xA9) {
            EXPECT_FALSE(open.empty());
            if (open.empty()) {
                return {};
            }
            EXPECT_EQ(open.back()->id & 0xFF, f.id & 0xFF) << name->second;
            // When both fields carry at least 8 data bytes, the first 8 are the object's name, and
            // End must repeat the name of its Begin.
            if (open.back()->data.size() >= 8 && f.data.size() >= 8) {
                EXPECT_TRUE(
                    std::equal(f.data.begin(), f.data.begin() + 8, open.back()->data.begin()))
                    << name->second << " names another object";
            }
            open.pop_back();
        }
        // A new page starts with an empty segment, so IOCA bytes never carry over from the page
        // before.
        if (name->second == "BPG") {
            pages.emplace_back();
            segment.clear();
        } else if (name->second == "PGD") {
            EXPECT_EQ(f.data.size(), 15u);
            // The page descriptor gives the x and y resolution at offsets 2 and 4, which must be
            // equal, and the 24-bit width and height at 6 and 9. Later fields of the page are
            // checked against these.
            pages.back().units = int(Be16At(f.data, 2));
            EXPECT_EQ(Be16At(f.data, 4), uint32_t(pages.back().units));
            pages.back().width = int(Be24At(f.data, 6));
            pages.back().height = int(Be24At(f.data, 9));
        } else if (name->second == "OBD") {
            // Descriptor position, measurement units, object area size (the page's).
            const std::vector<uint8_t> expect = {3, 0x43, 1, 8, 0x4B, 0, 0};
            EXPECT_TRUE(std::equal(expect.begin(), expect.end(), f.data.begin()));
            // The object area's resolution and 24-bit size, at offsets 7, 14 and 17, must match
            // the page's.
            EXPECT_EQ(Be16At(f.data, 7), uint32_t(pages.back().units));
            EXPECT_EQ(f.data.at(11), 9);
            EXPECT_EQ(f.data.at(12), 0x4C);
            EXPECT_EQ(Be24At(f.data, 14), uint32_t(pages.back().width));
            EXPECT_EQ(Be24At(f.data, 17), uint32_t(pages.back().height));
        } else if (name->second == "OBP") {
            // The second data byte repeats the field's data length less one (24 - 1 = 23).
            EXPECT_EQ(f.data.size(), 24u);
            EXPECT_EQ(f.data.at(1), 23);
            EXPECT_EQ(Be16At(f.data, 10), 0x2D00u);  // y axis at 90 degrees: not rotated
        } else if (name->second == "IDD") {
            EXPECT_EQ(f.data.at(0), 0);  // ten inches
            // The image descriptor holds resolution and size in 16-bit fields, so these checks
            // also require the page to fit 65,535 pixels.
            EXPECT_EQ(Be16At(f.data, 1), uint32_t(pages.back().units));
            EXPECT_EQ(Be16At(f.data, 3), uint32_t(pages.back().units));
            EXPECT_EQ(Be16At(f.data, 5), uint32_t(pages.back().width));
            EXPECT_EQ(Be16At(f.data, 7), uint32_t(pages.back().height));
        } else if (name->second == "IPD") {
            // A segment can be split across several IPD fields, so their data is joined and parsed
            // only when EIM closes the image.
            segment.insert(segment.end(), f.data.begin(), f.data.end());
        } else if (name->second == "EIM") {
            // The IOCA segment: Begin Segment, Begin Image Content, Image Size, Image
            // Encoding, IDE Size, Image Data parameters, End Image Content, End Segment.
            IocaPage& page = pages.back();
            const std::vector<uint8_t> begin = {0x70, 0, 0x91, 1, 0xFF, 0x94, 9, 0};
            EXPECT_TRUE(segment.size() > 25 &&
                        std::equal(begin.begin(), begin.end(), segment.begin()));
            // Image Size carries resolution at offsets 8 and 10 and width and height at 12 and 14,
            // all 16-bit, which must match the page descriptor.
            EXPECT_EQ(Be16At(segment, 8), uint32_t(page.units));
            EXPECT_EQ(Be16At(segment, 10), uint32_t(page.units));
            EXPECT_EQ(Be16At(segment, 12), uint32_t(page.width));
            EXPECT_EQ(Be16At(segment, 14), uint32_t(page.height));
            const std::vector<uint8_t> coding = {0x95, 2, 0x82, 1, 0x96, 1, 1};
            EXPECT_TRUE(std::equal(coding.begin(), coding.end(), segment.begin() + 16));
            // From offset 23, each Image Data parameter is 0xFE92, a 16-bit length n and n bytes
            // of coded data. For example FE 92 00 05 followed by five bytes adds five bytes to g4
            // and moves on by 9. The min() keeps a length that overruns the segment inside it.
            size_t at = 23;
            while (at + 4 <= segment.size() && Be16At(segment, at) == 0xFE92) {
                const size_t n = Be16At(segment, at + 2);
                page.g4.insert(page.g4.end(), segment.begin() + long(at + 4),
                               segment.begin() + long(std::min(segment.size(), at + 4 + n)));
                at += 4 + n;
            }
            // After the last data parameter, exactly End Image Content (93 00) and End Segment (71
            // 00) must remain.
            EXPECT_EQ(std::vector<uint8_t>(segment.begin() + long(std::min(at, segment.size())),
                                           segment.end()),
                      (std::vector<uint8_t>{0x93, 0, 0x71, 0}));
        }
    }
    EXPECT_TRUE(open.empty()) << "unclosed fields";
    // The expected field order: one document around all pages, and a fixed run of fields at the
    // start of each page.
    std::string expected = "BDT ";
    for (size_t p = 0; p < pages.size(); ++p) {
        expected += "BPG BAG PGD EAG BIM BOG OBD OBP MIO IDD EOG IPD ";
        // Coded data is expected in pieces of at most 8,188 bytes, one IPD field each, plus one
        // more IPD. For example 10,000 bytes gives (10,000 + 8,187) / 8,188 = 2 pieces, so 3 IPD
        // fields after the page's first one.
        const size_t dataFields = (pages[p].g4.size() + 8187) / 8188;
        for (size_t i = 0; i < dataFields + 1; ++i) {
            expected += "IPD ";
        }
        expected += "EIM EPG ";
    }
    EXPECT_EQ(sequence, expected + "EDT ");
    return pages;
}

// The coded data decoded by ImageMagick's CCITT Group 4 reader.
InkMap DecodeG4(const IocaPage& page, const std::string& name) {
    // Raw G4 data carries no dimensions, so the page's width and height are passed to ImageMagick
    // with -size.
    const auto g4 = TempFile(name + ".g4");
    const auto pbm = TempFile(name + ".pbm");
    WriteAll(g4, page.g4);
    EXPECT_EQ(
        RunTool({kConvert, "-size", std::to_string(page.width) + "x" + std::to_string(page.height),
                 "g4:" + g4.string(), "ppm:" + pbm.string()}),
        0);
    int w = 0, h = 0;
    std::vector<Rgb> px;
    EXPECT_TRUE(ReadPnm(pbm, w, h, px));
    EXPECT_EQ(w, page.width);
    EXPECT_EQ(h, page.height);
    return InkOf(px);
}

class ModcaIoca : public ::testing::TestWithParam<int> {
protected:
    // GTEST_SKIP in SetUp skips the test body, so neither test runs without convert, which
    // DecodeG4 needs.
    void SetUp() override {
        IMGLOW_reset();
        if (!HaveTool(kConvert)) {
            GTEST_SKIP() << "ImageMagick convert is not installed";
        }
    }
};

TEST_P(ModcaIoca, OnePageFollowsTheLayout) {
    const int dpi = GetParam();
    const int image = MakeSheet(kWidth, kHeight, dpi);
    const auto file = TempFile("one" + std::to_string(dpi) + ".mi");
    ASSERT_EQ(IMG_save_bitmap(image, file.c_str(), IMGTYPE_MCA), 0);
    // The library's own detection and page count must recognise the file it just wrote.
    EXPECT_EQ(IMGLOW_get_filetype(file.c_str()), IMGTYPE_MCA);
    EXPECT_EQ(IMGLOW_get_pages(file.c_str()), 1);
    const std::vector<IocaPage> pages = Pages(Fields(ReadAll(file)));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, kWidth);
    EXPECT_EQ(pages[0].height, kHeight);
    // The file records resolution per ten inches: 200 dpi gives 2,000 units, 400 gives 4,000.
    EXPECT_EQ(pages[0].units, dpi * 10);
    EXPECT_EQ(
        CountDifferent(DecodeG4(pages[0], "one" + std::to_string(dpi)), InkOf(PixelsOf(image))), 0);
    IMG_delete_bitmap(image);
}

TEST_P(ModcaIoca, SavesOntoADocumentAddPages) {
    const int dpi = GetParam();
    // Three sheets of different sizes, so each page's recorded size must come from its own image.
    const int images[] = {MakeSheet(kWidth, kHeight, dpi), MakeSheet(640, 480, dpi),
                          MakeSheet(97, 55, dpi)};
    const auto file = TempFile("three" + std::to_string(dpi) + ".mi");
    // Saving to a file that already holds an MO:DCA document adds a page to it rather than
    // replacing it. The three saves must yield three pages in save order.
    for (int image : images) {
        ASSERT_EQ(IMG_save_bitmap(image, file.c_str(), IMGTYPE_MCA), 0);
    }
    EXPECT_EQ(IMGLOW_get_pages(file.c_str()), 3);
    const std::vector<IocaPage> pages = Pages(Fields(ReadAll(file)));
    ASSERT_EQ(pages.size(), 3u);
    for (size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const ImgKitHeader h = HeaderOf(images[p]);
        EXPECT_EQ(pages[p].width, h.biWidth);
        EXPECT_EQ(pages[p].height, h.biHeight);
        EXPECT_EQ(pages[p].units, dpi * 10);
        EXPECT_EQ(CountDifferent(DecodeG4(pages[p], "page" + std::to_string(p)),
                                 InkOf(PixelsOf(images[p]))),
                  0);
        // Each image is freed once its page has been checked.
        IMG_delete_bitmap(images[p]);
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ModcaIoca, ::testing::Values(200, 400));

TEST(ModcaIocaAppend, AFileThatIsNoDocumentIsLeftAlone) {
    IMGLOW_reset();
    const int image = MakeSheet(64, 32, 200);
    // A Begin Document whose chain breaks, and one without an End Document.
    const std::vector<std::vector<uint8_t>> bad = {
        {0x5A, 0x00, 0x10, 0xD3, 0xA8, 0xA8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00},
        {0x5A, 0x00, 0x08, 0xD3, 0xA8, 0xA8, 0, 0, 0, 0x5A, 0x00, 0x08, 0xD3, 0xA8, 0xAF, 0, 0, 0},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        const auto file = TempFile("bad" + std::to_string(i) + ".mi");
        WriteAll(file, bad[i]);
        // A file that does not parse as a complete document makes the save fail with IMGERR_READ,
        // and its bytes must stay exactly as written.
        EXPECT_EQ(IMG_save_bitmap(image, file.c_str(), IMGTYPE_MCA), IMGERR_READ);
        EXPECT_EQ(ReadAll(file), bad[i]);
    }
    IMG_delete_bitmap(image);
}

// --- PCL: the raster commands ----------------------------------------------------------

struct PclCommand {
    // The two characters after ESC, or "E" for ESC E, or a form feed.
    std::string group;  // "*t", "*r", "*b", "E", or "\f" for a form feed
    // The decimal number between group and letter, 0 when there are no digits.
    long value = 0;
    char letter = 0;
    std::vector<uint8_t> data;  // of a transfer command
};

// Splits the file into ESC-group-number-letter commands, for example ESC *t200R into group "*t",
// value 200 and letter 'R'. Parsing stops with a test failure at a byte that starts no command.
std::vector<PclCommand> PclCommands(const std::vector<uint8_t>& file) {
    std::vector<PclCommand> out;
    size_t at = 0;
    while (at < file.size()) {
        PclCommand c;
        if (file[at] == '\f') {
            c.group = "\f";
            out.push_back(c);
            ++at;
            continue;
        }
        if (file[at] != 0x1B || at + 1 >= file.size()) {
            ADD_FAILURE() << "not a command at " << at;
            return out;
        }
        ++at;
        if (file[at] == 'E') {
            c.group = "E";
            out.push_back(c);
            ++at;
            continue;
        }
        c.group.assign(reinterpret_cast<const char*>(&file[at]), 2);
        at += 2;
        std::string digits;
        while (at < file.size() && std::isdigit(file[at])) {
            digits += char(file[at++]);
        }
        c.value = digits.empty() ? 0 : std::stol(digits);
        if (at >= file.size()) {
            ADD_FAILURE() << "command cut short";
            return out;
        }
        c.letter = char(file[at++]);
        // A raster transfer (ESC *b<n>W) is followed by n data bytes, which are taken as the
        // command's data and skipped over.
        if (c.group == "*b" && c.letter == 'W') {
            EXPECT_LE(at + size_t(c.value), file.size());
            c.data.assign(file.begin() + long(at),
                          file.begin() + long(std::min(file.size(), at + size_t(c.value))));
            at += size_t(c.value);
        }
        out.push_back(c);
    }
    return out;
}

// TIFF PackBits (compression mode 2) of one row.
std::vector<uint8_t> UnpackBits(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size()) {
        // PackBits: a count n from 0 to 127 copies the next n + 1 bytes, n from -1 to -127 repeats
        // the next byte 1 - n times (0xFE = -2 gives three copies), and -128 does nothing.
        const int n = int8_t(in[i++]);
        if (n >= 0) {
            EXPECT_LE(i + size_t(n) + 1, in.size());
            for (int k = 0; k <= n && i < in.size(); ++k) {
                out.push_back(in[i++]);
            }
        } else if (n != -128 && i < in.size()) {
            out.insert(out.end(), size_t(1 - n), in[i++]);
        }
    }
    return out;
}

struct PclCase {
    int dpi;
    // The dpi the PCL file must state, which can differ from the image's own.
    int written;  // the resolution command's value
};

class PclRaster : public ::testing::TestWithParam<PclCase> {
protected:
    void SetUp() override { IMGLOW_reset(); }
};

TEST_P(PclRaster, CommandsCarryTheSheet) {
    const PclCase& c = GetParam();
    const int image = MakeSheet(kWidth, kHeight, c.dpi);
    const auto file = TempFile("sheet" + std::to_string(c.dpi) + ".pcl");
    ASSERT_EQ(IMG_save_bitmap(image, file.c_str(), IMGTYPE_PCL), 0);
    const std::vector<PclCommand> cmds = PclCommands(ReadAll(file));
    // Six setup commands, one transfer per row, end of raster, a form feed and a closing reset:
    // kHeight + 9 commands.
    ASSERT_EQ(cmds.size(), size_t(kHeight) + 9);
    auto expect = [&](size_t i, const std::string& group, long value, char letter) {
        EXPECT_EQ(cmds[i].group, group) << i;
        EXPECT_EQ(cmds[i].value, value) << i;
        EXPECT_EQ(cmds[i].letter, letter) << i;
    };
    expect(0, "E", 0, 0);
    expect(1, "*t", c.written, 'R');  // raster resolution
    expect(2, "*r", kWidth, 'S');     // source raster width
    expect(3, "*r", kHeight, 'T');    // source raster height
    expect(4, "*r", 0, 'A');          // start raster graphics at the left margin
    expect(5, "*b", 2, 'M');          // TIFF PackBits rows
    const InkMap ours = InkOf(PixelsOf(image));
    int different = 0;
    for (int y = 0; y < kHeight; ++y) {
        const PclCommand& row = cmds[6 + size_t(y)];
        ASSERT_EQ(row.group + row.letter, "*bW") << y;
        std::vector<uint8_t> bits = UnpackBits(row.data);
        // A decoded row may not exceed the 126 bytes that 1,001 pixels need.
        ASSERT_LE(bits.size(), size_t(kWidth + 7) / 8) << y;
        bits.resize(size_t(kWidth + 7) / 8, 0);  // short rows end in white
        for (int x = 0; x < kWidth; ++x) {
            // A set bit is ink, most significant bit first.
            const bool ink = (bits[size_t(x / 8)] >> (7 - x % 8)) & 1;
            different += ink != ours[size_t(y) * kWidth + size_t(x)];
        }
    }
    EXPECT_EQ(different, 0);
    expect(6 + kHeight, "*r", 0, 'B');  // end raster graphics
    EXPECT_EQ(cmds[7 + kHeight].group, "\f");
    expect(8 + kHeight, "E", 0, 0);
    IMG_delete_bitmap(image);
}

// The resolution command takes 75, 100, 150, 200, 300 and 600 dpi; another resolution is
// written as the nearest of these not below it.
INSTANTIATE_TEST_SUITE_P(Resolutions, PclRaster,
                         ::testing::Values(PclCase{200, 200}, PclCase{400, 600}, PclCase{72, 75},
                                           PclCase{300, 300}, PclCase{1200, 600}),
                         [](const ::testing::TestParamInfo<PclCase>& i) {
                             return std::to_string(i.param.dpi);
                         });

// --- the rest of what the files record ---------------------------------------------------

TEST(WrittenFormatsDetail, MacPaintPlacesASmallImageOnAWhiteSheet) {
    IMGLOW_reset();
    if (!HaveTool("/usr/bin/macptopbm")) {
        GTEST_SKIP() << "macptopbm is not installed";
    }
    // 101 x 53 is far smaller than the MacPaint sheet, so the rest of the 576 x 720 page must come
    // out white.
    const int image = MakeSheet(101, 53, 300);
    const auto file = TempFile("small.mpt");
    ASSERT_EQ(IMG_save_bitmap(image, file.c_str(), IMGTYPE_MAC), 0);
    EXPECT_EQ(IMGLOW_get_filetype(file.c_str()), IMGTYPE_MAC);
    const auto pbm = TempFile("small.pbm");
    ASSERT_EQ(RunTool({"/usr/bin/macptopbm", file.string()}, pbm.string()), 0);
    int w = 0, h = 0;
    std::vector<Rgb> px;
    ASSERT_TRUE(ReadPnm(pbm, w, h, px));
    ASSERT_EQ(w, 576);
    ASSERT_EQ(h, 720);
    const InkMap theirs = InkOf(px);
    const InkMap ours = InkOf(PixelsOf(image));
    int different = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Outside the image's 101 x 53 corner every pixel must be white. Inside it, the file
            // must match the image pixel for pixel.
            const bool inImage = x < 101 && y < 53;
            different += theirs[size_t(y) * 576 + size_t(x)] !=
                         (inImage && ours[size_t(y) * 101 + size_t(x)]);
        }
    }
    EXPECT_EQ(different, 0);
    IMG_delete_bitmap(image);
}

// The library's own type detection knows the files it writes.
TEST(WrittenFormatsDetail, DetectedAsTheirType) {
    IMGLOW_reset();
    const int image = MakeSheet(101, 53, 200);
    const int colour = MakePatternImage(31, 17, 8, 200);
    // Bilevel images for every written type, and an 8-bit one for the types that hold colour.
    const std::pair<int, int> cases[] = {
        {IMGTYPE_WMF, image},  {IMGTYPE_EPS, image}, {IMGTYPE_EPS, colour}, {IMGTYPE_PCT, image},
        {IMGTYPE_PCT, colour}, {IMGTYPE_XBM, image}, {IMGTYPE_MAC, image},  {IMGTYPE_IFF, image},
        {IMGTYPE_IFF, colour}, {IMGTYPE_RAS, image}, {IMGTYPE_PSD, image},  {IMGTYPE_PSD, colour},
        {IMGTYPE_MCA, image},
    };
    for (const auto& [type, img] : cases) {
        SCOPED_TRACE(type);
        // The file names carry no extension, so the type must be found from the contents alone.
        const auto file = TempFile("detect" + std::to_string(type));
        ASSERT_EQ(IMG_save_bitmap(img, file.c_str(), type), 0);
        EXPECT_EQ(IMGLOW_get_filetype(file.c_str()), type);
    }
    const auto xerox = TempFile("detect.eps");
    ASSERT_EQ(IMG_save_bitmap(image, xerox.c_str(), IMGTYPE_XEROX_EPS), 0);
    // A Xerox EPS file is detected as plain EPS.
    EXPECT_EQ(IMGLOW_get_filetype(xerox.c_str()), IMGTYPE_EPS);
    IMG_delete_bitmap(image);
    IMG_delete_bitmap(colour);
}

TEST(WrittenFormatsDetail, ResolutionIsRecorded) {
    IMGLOW_reset();
    const int image = MakeSheet(101, 53, 400);
    // Photoshop's resolution resource, as ImageMagick reads it.
    if (HaveTool(kConvert)) {
        const auto psd = TempFile("dpi.psd");
        ASSERT_EQ(IMG_save_bitmap(image, psd.c_str(), IMGTYPE_PSD), 0);
        const auto text = TempFile("dpi.txt");
        ASSERT_EQ(RunTool({kConvert, psd.string(), "-format", "%x %y %U", "info:"}, text.string()),
                  0);
        const std::vector<uint8_t> said = ReadAll(text);
        EXPECT_EQ(std::string(said.begin(), said.end()), "400 400 PixelsPerInch");
    }
    // PICT: the extended header's resolution (16.16) after the version opcodes.
    const auto pct = TempFile("dpi.pct");
    ASSERT_EQ(IMG_save_bitmap(image, pct.c_str(), IMGTYPE_PCT), 0);
    const std::vector<uint8_t> b = ReadAll(pct);
    // The offsets assume PICT's 512-byte leading block, then the 2-byte picture size and the
    // 8-byte frame, so the opcodes start at 522.
    ASSERT_GT(b.size(), 560u);
    EXPECT_EQ(Be16At(b, 522), 0x0011u);
    EXPECT_EQ(Be16At(b, 524), 0x02FFu);
    EXPECT_EQ(Be16At(b, 526), 0x0C00u);
    EXPECT_EQ(Be16At(b, 528), 0xFFFEu);  // the extended version 2 header
    // The integer halves of the 16.16 fixed-point resolutions, with the reserved word between the
    // version and hRes.
    EXPECT_EQ(Be16At(b, 532), 400u);     // hRes
    EXPECT_EQ(Be16At(b, 536), 400u);     // vRes
    // WMF: the placeable header's units per inch over a frame of the image's pixels.
    const auto wmf = TempFile("dpi.wmf");
    ASSERT_EQ(IMG_save_bitmap(image, wmf.c_str(), IMGTYPE_WMF), 0);
    const std::vector<uint8_t> m = ReadAll(wmf);
    ASSERT_GT(m.size(), 22u);
    // Little-endian words of the placeable header: the frame's right and bottom at offsets 10 and
    // 12 equal the image's pixel size, and units per inch at offset 14 equal its dpi.
    EXPECT_EQ(m[10] | m[11] << 8, 101);
    EXPECT_EQ(m[12] | m[13] << 8, 53);
    EXPECT_EQ(m[14] | m[15] << 8, 400);
    IMG_delete_bitmap(image);
}

}  // namespace
