#include "server/DefaultsPageModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/StringTable.h"
#include "tests/settings_pages/MemoryControls.h"

namespace {

using P = DefaultsPageModel;

struct OpenedPage {
    explicit OpenedPage(int format) {
        page.Attach(&controls);
        page.Format = format;
        page.OnInitDialog();
    }
    P page;
    MemoryControls controls;
};

TEST(DefaultsPage, TheFormatListHoldsTheOfferedFormatsSortedByText) {
    const std::vector<std::string> expected = {
        "BMP, Windows Bitmap uncompressed",
        "BT, Brook Trout",
        "C4, JEDMICS",
        "CAL, CALS",
        "DCX",
        "DIB, Windows DIB",
        "EPS, PostScript",
        "EPS, XEROX EPS",
        "G3, CCITT G3",
        "G3, CCITT G3 (FO)",
        "G4, CCITT G4",
        "G4, CCITT G4 (FO)",
        "IFF, IFF - ILBM",
        "IMN, IMNET",
        "KFX, KOFAX",
        "LDA, Laser Data",
        "MI, MODCA IOCA",
        "MPT, Mac Paint",
        "MSP, Microsoft Paint",
        "PCL, PCL 1",
        "PCT, PICT Macintosh",
        "PCX",
        "PDF, Adobe PDF",
        "PNG, PNG",
        "PSD, Adobe Photoshop",
        "RAS, Sun Raster",
        "TIF, TIFF 2D",
        "TIF, TIFF G3",
        "TIF, TIFF G4",
        "TIF, TIFF G4 Fax (FO)",
        "TIF, TIFF Huffman",
        "TIF, TIFF Packbits",
        "TIF, TIFF uncompressed",
        "WMF,  Windows Metafile",
        "XBM, X Bitmap",
    };
    OpenedPage p(18);
    EXPECT_EQ(p.controls.items[P::kFormat], expected);
    // The codes go with the texts, not with the positions.
    const auto formats = P::OfferedFormats();
    ASSERT_EQ(formats.size(), 35u);
    EXPECT_EQ(formats[0].code, 1);
    EXPECT_EQ(formats[3].code, 18);
    EXPECT_EQ(formats[28].code, 10);
    EXPECT_EQ(formats[29].code, 51);
    EXPECT_EQ(formats[32].code, 0);
}

TEST(DefaultsPage, SelectionAndOk) {
    struct Case {
        int format;
        const char* shown;
        int stored;
    } cases[] = {
        {18, "CAL, CALS", 18},
        {10, "TIF, TIFF G4", 10},
        {59, "PDF, Adobe PDF", 59},
        {13, "BMP, Windows Bitmap uncompressed", 1},  // JPEG is not offered
        {9, "BMP, Windows Bitmap uncompressed", 1},   // not in the table at all
    };
    for (const Case& c : cases) {
        OpenedPage p(c.format);
        const int sel = p.controls.GetSelection(P::kFormat);
        ASSERT_GE(sel, 0) << c.format;
        EXPECT_EQ(p.controls.items[P::kFormat][sel], c.shown) << c.format;
        EXPECT_TRUE(p.page.OnKillActive());
        EXPECT_EQ(p.page.Format, c.format);  // taken on OK only
        p.page.OnOK();
        EXPECT_EQ(p.page.Format, c.stored) << c.format;
    }
}

TEST(DefaultsPage, ChoosingAFormatSetsTheExtension) {
    struct Case {
        const char* text;
        const char* ext;
    } cases[] = {
        {"TIF, TIFF G4", "TIF"},
        {"PCX", "PCX"},
        {"PDF, Adobe PDF", "PDF"},
        {"C4, JEDMICS", "C4"},
    };
    OpenedPage p(18);
    const std::vector<std::string>& items = p.controls.items[P::kFormat];
    for (const Case& c : cases) {
        const auto it = std::find(items.begin(), items.end(), c.text);
        ASSERT_NE(it, items.end()) << c.text;
        p.controls.SetSelection(P::kFormat, static_cast<int>(it - items.begin()));
        p.page.OnFormatChanged();
        EXPECT_EQ(p.controls.texts[P::kExt], c.ext);
        EXPECT_EQ(p.page.Ext, c.ext);
    }
    // The user may change the extension afterwards.
    p.controls.texts[P::kExt] = "XYZ";
    EXPECT_TRUE(p.page.OnKillActive());
    EXPECT_EQ(p.page.Ext, "XYZ");
}

TEST(DefaultsPage, ParameterFilesReferToHpglOrRasterFiles) {
    OpenedPage p(18);
    MemoryControls& c = p.controls;
    c.checks[P::kRasterInput] = 1;
    p.page.OnClicked(P::kRasterInput);
    c.checks[P::kIsHpgl] = 1;
    p.page.OnClicked(P::kIsHpgl);
    EXPECT_EQ(c.checks[P::kRasterInput], 0);
    EXPECT_EQ(p.page.IsHPGL, 1);
    c.checks[P::kRasterInput] = 1;
    p.page.OnClicked(P::kRasterInput);
    EXPECT_EQ(c.checks[P::kIsHpgl], 0);
    c.checks[P::kRasterInput] = 0;
    p.page.OnClicked(P::kRasterInput);
    EXPECT_EQ(c.checks[P::kIsHpgl], 0);  // both may be clear
    EXPECT_EQ(p.page.RasterInput, 0);
}

TEST(DefaultsPage, LeavingChecksTheLargestResult) {
    const std::string message = LoadResString(144);
    struct Case {
        const char* width;
        const char* height;
        bool leaves;
    } cases[] = {
        {"32767", "65535", true},  {"100", "100", true},   {"32768", "65535", false},
        {"32767", "65536", false}, {"99", "20000", false}, {"20000", "99", false},
    };
    for (const Case& c : cases) {
        OpenedPage p(18);
        p.controls.texts[P::kMaxWidth] = c.width;
        p.controls.texts[P::kMaxHeight] = c.height;
        EXPECT_EQ(p.page.OnKillActive(), c.leaves) << c.width << " x " << c.height;
        EXPECT_EQ(p.controls.TakeMessages(),
                  c.leaves ? std::vector<std::string>{} : std::vector<std::string>{message});
    }
}

TEST(DefaultsPage, NumberBoxesAndTheResolutionRange) {
    struct Case {
        int box;
        const char* text;
        std::string message;
    } cases[] = {
        {P::kDpi, "19", "The value must be between 20 and 9999!"},
        {P::kDpi, "10000", "The value must be between 20 and 9999!"},
        {P::kDpi, "", LoadResString(61700)},
        {P::kScale1, "1:2", LoadResString(61701)},
        {P::kScale2, "", LoadResString(61701)},
        {P::kMaxWidth, "", LoadResString(61700)},
    };
    for (const Case& c : cases) {
        OpenedPage p(18);
        p.controls.texts[c.box] = c.text;
        EXPECT_FALSE(p.page.OnKillActive()) << c.box;
        EXPECT_EQ(p.controls.TakeMessages(), std::vector<std::string>{c.message}) << c.box;
        EXPECT_EQ(p.controls.focus, c.box);
    }
    OpenedPage p(18);
    EXPECT_EQ(p.controls.ranges[P::kDpiSpin], std::make_pair(20, 9999));
    EXPECT_EQ(p.controls.texts[P::kScale1], "1");
    p.controls.texts[P::kDpi] = "9999";
    p.controls.texts[P::kScale2] = " 2.5 ";
    EXPECT_TRUE(p.page.OnKillActive());
    EXPECT_EQ(p.page.Dpi, 9999);
    EXPECT_EQ(p.page.Scale2, 2.5);
}

}  // namespace
