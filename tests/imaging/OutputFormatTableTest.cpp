// The output format list as data.
#include "resources/OutputFormatTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "imaging/imgkit.h"

namespace {

// Pins the table's shape: 43 rows, 35 of them with offered set, and every type code inside [0,
// IMGTYPE_COUNT). The eight listed rows are the ones not offered.
TEST(OutputFormatTable, FortyThreeRowsThirtyFiveOffered) {
    const auto table = OutputFormatTable();
    ASSERT_EQ(table.size(), 43u);
    int offered = 0;
    for (const OutputFormat& f : table) {
        offered += f.offered;
        EXPECT_GE(f.typeCode, 0);
        EXPECT_LT(f.typeCode, IMGTYPE_COUNT);
    }
    EXPECT_EQ(offered, 35);
    for (size_t row : {3u, 4u, 10u, 11u, 23u, 27u, 28u, 29u}) {
        EXPECT_FALSE(table[row].offered) << row;
    }
}

TEST(OutputFormatTable, TextsCodesAndExtensions) {
    const auto table = OutputFormatTable();
    // Texts are compared exactly, so any change to a row's spelling or spacing fails here.
    EXPECT_EQ(table[0].listText, "TIF, TIFF uncompressed");
    EXPECT_EQ(table[4].listText, "WPG, WordPerfect Graphicsk");
    EXPECT_EQ(table[5].listText, "WMF,  Windows Metafile");
    EXPECT_EQ(table[8].typeCode, IMGTYPE_TIF_G4);
    EXPECT_EQ(table[16].typeCode, IMGTYPE_CAL);
    EXPECT_EQ(table[37].listText, "TIF, TIFF G4 Fax (FO)");
    EXPECT_EQ(table[42].typeCode, IMGTYPE_PDF);
    // The extension is the text before the first comma, or the whole text when there is none, as
    // PCX shows.
    EXPECT_EQ(OutputFormatExtension("TIF, TIFF G4"), "TIF");
    EXPECT_EQ(OutputFormatExtension("PCX"), "PCX");
    EXPECT_EQ(OutputFormatExtension("PDF, Adobe PDF"), "PDF");
    EXPECT_EQ(OutputFormatExtension("C4, JEDMICS"), "C4");
    ASSERT_NE(FindOutputFormat(13), nullptr);
    EXPECT_FALSE(FindOutputFormat(13)->offered);
    // nullptr means no row matches the number.
    EXPECT_EQ(FindOutputFormat(9), nullptr);  // TIFF LZW is written but not listed

    // Offered formats sharing an extension: seven TIF, two each of EPS, G3 and G4.
    std::map<std::string, int> offeredByExt;
    // Thirteen of the 35 offered rows share one of these four extensions.
    for (const OutputFormat& f : table) {
        if (f.offered) {
            ++offeredByExt[OutputFormatExtension(f.listText)];
        }
    }
    EXPECT_EQ(offeredByExt["TIF"], 7);
    EXPECT_EQ(offeredByExt["EPS"], 2);
    EXPECT_EQ(offeredByExt["G3"], 2);
    EXPECT_EQ(offeredByExt["G4"], 2);
}

}  // namespace
