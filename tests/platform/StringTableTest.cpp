#include "resources/StringTable.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTable, EveryMessageIdHasText) {
    std::vector<unsigned> ids = {100, 101, 102,  103,  104,  135,   136,   137,   138,  140,
                                 141, 217, 1039, 1040, 1041, 61465, 61498, 61499, 61500};
    for (unsigned id = 106; id <= 132; ++id) {
        ids.push_back(id);
    }
    for (unsigned id = 143; id <= 148; ++id) {
        ids.push_back(id);
    }
    for (unsigned id = 319; id <= 324; ++id) {
        ids.push_back(id);
    }
    for (unsigned id : ids) {
        EXPECT_FALSE(LoadResString(id).empty()) << id;
    }
    EXPECT_EQ(LoadResString(0), "");
    EXPECT_EQ(LoadResString(105), "");
    EXPECT_EQ(LoadResString(99999), "");
}

TEST(StringTable, TextsStayVerbatim) {
    // Double blanks, odd spellings and line breaks are part of the texts.
    EXPECT_EQ(LoadResString(100),
              "OLE initialization failed.  Make sure that the OLE libraries are the correct "
              "version.");
    EXPECT_EQ(LoadResString(130), "Joing the pages in a multipage file to: %1");
    EXPECT_EQ(LoadResString(319),
              "Can not communicate with Acrobat Exchange! The Append command requires that  "
              "Acrobat Exchange is installed!");
    EXPECT_EQ(LoadResString(115),
              "* * * ERROR * * * - The result file already exist and the overwrite setting is "
              "not enabled");
    EXPECT_EQ(LoadResString(1040).back(), '\n');
    EXPECT_EQ(LoadResString(61500), "Pen files (*.pen)|*.pen||");
    EXPECT_EQ(LoadResString(102), "Waiting...");
}

TEST(StringTable, FormatFillsPlaceholders) {
    EXPECT_EQ(FormatResString(117, "A.DWG", "A.DWG.ERR"),
              "> > > > > The problem file: A.DWG has been renamed to A.DWG.ERR");
    EXPECT_EQ(FormatResString(141, "1", "2"), "Splitting file! Creating part 1 of 2.");
    EXPECT_EQ(FormatResString(106, "/in/x.plt"), "Processing file: /in/x.plt");
    // An argument holding a placeholder is not expanded again.
    EXPECT_EQ(FormatResString(321, "%2", "t"), "Acrobat Exchange can't add pages from %2 to t!");
    EXPECT_EQ(FormatResString(116), "Completed!");
    EXPECT_EQ(FormatResString(99999, "x"), "");
}

TEST(StringTable, FormatTextFillsTextsOutsideTheTable) {
    const struct {
        const char* text;
        const char* arg1;
        const char* arg2;
        const char* out;
    } cases[] = {
        {"Can not write %1: the page %2 does not exist!", "a.pdf", "p1.tif",
         "Can not write a.pdf: the page p1.tif does not exist!"},
        {"%2 before %1", "x", "y", "y before x"},
        {"%1 %1", "%2", "z", "%2 %2"},  // an argument is not expanded again
        {"100%%1 and %3, %", "a", "b", "100%a and %3, %"},
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(c.text, c.arg1, c.arg2), c.out) << c.text;
    }
}

}  // namespace
