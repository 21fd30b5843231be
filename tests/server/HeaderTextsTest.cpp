// CALS header texts re-read from the bytes, TIFF descriptions read back with tiffinfo.
#include <gtest/gtest.h>

#include "platform/ChildProcess.h"
#include "server/HeaderTexts.h"
#include "server/JobSettings.h"
#include "tests/server/ServerTestSupport.h"

namespace {

TEST(HeaderTexts, CalsRecordsGetTheirTextsAndShortFilesStayAsTheyAre) {
    ServerHome home;
    const fs::path cals = home.Out() / "R.CAL";
    std::string header(2048, ' ');
    header.replace(0, 9, "srcdocid:");
    header += "pixels";
    ServerHome::WriteFile(cals, header);
    CJobSettings s;
    s.SrcDocTexts.Add("DOC-1", 0);
    s.DstDocTexts.Add("ABCDEFG", 0);
    s.DstDocTexts.Add("xyz", 4);
    s.NotesTexts.Add("NOTE", 0);
    WriteCalsHeaderTexts(cals.string(), s);
    const std::string bytes = ServerHome::ReadFile(cals);
    ASSERT_EQ(bytes.size(), 2054u);
    EXPECT_EQ(bytes.substr(10, 5), "DOC-1");
    EXPECT_EQ(bytes.substr(138, 7), "ABCDxyz");
    EXPECT_EQ(bytes.substr(1287, 4), "NOTE");
    EXPECT_EQ(bytes.substr(0, 9), "srcdocid:");
    EXPECT_EQ(bytes.substr(2048), "pixels");

    const fs::path small = home.Out() / "S.CAL";
    ServerHome::WriteFile(small, std::string(100, ' '));
    WriteCalsHeaderTexts(small.string(), s);
    EXPECT_EQ(ServerHome::ReadFile(small), std::string(100, ' '));
}

TEST(HeaderTexts, DescriptionLineAndTag270ReadByTiffinfo) {
    CJobSettings s;
    s.Tiff270Texts.Add("PROJECT", 0);
    s.Tiff270Texts.Add("SHEET", 19);
    EXPECT_EQ(MakeTiffDescription(s), "PROJECT" + std::string(12, ' ') + "SHEET");
    CJobSettings longText;
    longText.Tiff270Texts.Add("END", 198);
    EXPECT_EQ(MakeTiffDescription(longText).size(), 128u);

    const fs::path tiffinfo = platform::FindProgram("tiffinfo");
    if (tiffinfo.empty()) {
        GTEST_SKIP() << "tiffinfo is not installed";
    }
    ServerHome home;
    const fs::path file = home.Out() / "D.TIF";
    WriteTestTiff(file, 64, 32, 200, 2);
    WriteTiffDescription(file.string(), s);
    platform::ChildResult r = platform::RunChild({tiffinfo.string(), file.string()});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    EXPECT_NE(r.output.find("ImageDescription: PROJECT            SHEET"), std::string::npos)
        << r.output;
    EXPECT_EQ(TiffPageCount(file), 2);  // the second page is still linked
    // A longer description grows the directory; the file stays readable.
    CJobSettings grown;
    grown.Tiff270Texts.Add(std::string(120, 'Z'), 0);
    WriteTiffDescription(file.string(), grown);
    r = platform::RunChild({tiffinfo.string(), file.string()});
    ASSERT_TRUE(r.Succeeded()) << r.output;
    EXPECT_NE(r.output.find("ImageDescription: " + std::string(120, 'Z')), std::string::npos);
    EXPECT_EQ(TiffPageCount(file), 2);
    // Not a TIFF file: left as it is.
    const fs::path text = home.Out() / "T.TIF";
    ServerHome::WriteFile(text, "not a tiff");
    WriteTiffDescription(text.string(), s);
    EXPECT_EQ(ServerHome::ReadFile(text), "not a tiff");
}

TEST(HeaderTexts, FormatClasses) {
    EXPECT_TRUE(IsMultiPageFormat(59));
    EXPECT_TRUE(IsMultiPageFormat(11));
    EXPECT_TRUE(IsMultiPageFormat(10));
    EXPECT_FALSE(IsMultiPageFormat(18));
    EXPECT_FALSE(IsMultiPageFormat(1));
    EXPECT_TRUE(IsTiffFormat(51));
    EXPECT_FALSE(IsTiffFormat(18));
}

}  // namespace
