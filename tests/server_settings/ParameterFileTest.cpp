#include "server/ParameterFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/JobSettings.h"
#include "tests/server_settings/SettingsHome.h"

namespace {

// A record as a parameter job starts with it: defaults chosen so that every key's test
// shows (each differs from what the key would set).
void Base(CJobSettings& s) {
    s.Dpi = 300;
    s.Format = 18;
    s.Rotate = 0;
    s.DwgScale = 1;
    s.DwgPen = 1;
    s.OverWrite = 1;
    s.OutDir = "/out/";
    s.Ext = "OUT";
    s.MaxWidth = 20000;
    s.SleepPDF = 1000;
    s.JoinPDF = 4;
    s.SplitActive = 1;
    s.SplitLongFilenames = 1;
    s.SplitOverlap = 10;
}

class ParameterFileTest : public ::testing::Test {
protected:
    // Reads a parameter file of the given text over a Base record.
    void Read(const std::string& text) { ReadInto(s, text); }
    void ReadInto(CJobSettings& record, const std::string& text) {
        SettingsHome::WriteFile(m_file, text);
        Base(record);
        EXPECT_EQ(record.ReadParameterFile(m_file.string()), 1);
    }

    SettingsHome home;
    std::filesystem::path m_file = home.Root() / "in" / "job.par";
    CJobSettings s;
};

struct TakenCase {
    const char* line;  // one line of [Work]
    std::function<bool(const CJobSettings&)> expect;
};

TEST_F(ParameterFileTest, WorkKeysTakenOnlyWhenTheirTestPasses) {
    const TakenCase cases[] = {
        {"Dpi=0", [](auto& r) { return r.Dpi == 300; }},
        {"Dpi=-5", [](auto& r) { return r.Dpi == 300; }},
        {"Dpi=abc", [](auto& r) { return r.Dpi == 300; }},
        {"Dpi=400dpi", [](auto& r) { return r.Dpi == 400; }},
        {"Format=0", [](auto& r) { return r.Format == 0; }},
        {"Format=-1", [](auto& r) { return r.Format == 18; }},
        {"Format=", [](auto& r) { return r.Format == 18; }},
        {"Rotate=270", [](auto& r) { return r.Rotate == 270; }},
        {"Rotate=-90", [](auto& r) { return r.Rotate == 0; }},
        {"Scale1=2.5", [](auto& r) { return r.Scale1 == 2.5; }},
        {"Scale1=", [](auto& r) { return r.Scale1 == 1.0; }},
        {"Scale2=abc", [](auto& r) { return r.Scale2 == 0.0; }},
        {"DwgScale=abc", [](auto& r) { return r.DwgScale == 0; }},
        {"DwgScale=-1", [](auto& r) { return r.DwgScale == 1; }},
        {"DwgScale=-2", [](auto& r) { return r.DwgScale == -2; }},
        {"DwgPen=0", [](auto& r) { return r.DwgPen == 0; }},
        {"Width=800", [](auto& r) { return r.Width == 800 && r.Height == 0; }},
        {"Height=-1", [](auto& r) { return r.Height == 0; }},
        {"OverWrite=0", [](auto& r) { return r.OverWrite == 0; }},
        {"OverWrite=-1", [](auto& r) { return r.OverWrite == 1; }},
        {"OutFile=/res/a.tif", [](auto& r) { return r.OutDir == "/res/a.tif"; }},
        {"OutFile=\"/res/a b.tif\"", [](auto& r) { return r.OutDir == "/res/a b.tif"; }},
        {"OutFile=", [](auto& r) { return r.OutDir == "/out/"; }},
        {"ShxDir=/fonts/", [](auto& r) { return r.ShxDir == "/fonts/"; }},
        {"Ext=TIF", [](auto& r) { return r.Ext == "TIF"; }},
        {"Ext=  ", [](auto& r) { return r.Ext == "OUT"; }},
        {"PenFile=p.pen", [](auto& r) { return r.PenFile == "p.pen"; }},
        {"CondVal3b=7", [](auto& r) { return r.ScaleRules[2].CondValb == 7; }},
        {"ScaleVar6=-1", [](auto& r) { return r.ScaleRules[5].ScaleVar == 0; }},
        {"ScaleVal1=0", [](auto& r) { return r.ScaleRules[0].ScaleVal == 0; }},
        {"scaleexp2=1", [](auto& r) { return r.ScaleRules[1].ScaleExp == 1; }},
        {"PCondVar2b=3", [](auto& r) { return r.PenRules[1].PCondVarb == 3; }},
        {"PCondVal5=-1", [](auto& r) { return r.PenRules[4].PCondVal == 1; }},
        {"PenFile4=rule.pen", [](auto& r) { return r.PenRules[3].PenFile == "rule.pen"; }},
        {"MaxWidth=0", [](auto& r) { return r.MaxWidth == 0; }},
        {"MaxHeight=-3", [](auto& r) { return r.MaxHeight == 20000; }},
        {"DWGView=2", [](auto& r) { return r.DWGView == 2; }},
        {"X1=0", [](auto& r) { return r.X1 == 0; }},
        {"X1=5", [](auto& r) { return r.X1 == 5; }},
        {"Y1=6", [](auto& r) { return r.Y1 == 6; }},
        {"X2=-7", [](auto& r) { return r.X2 == 0; }},
        {"Y2=8", [](auto& r) { return r.Y2 == 8; }},
        {"UseUserI1=1", [](auto& r) { return r.UseUserI1 == 1; }},
        {"IsHPGL=1", [](auto& r) { return r.IsHPGL == 1; }},
        {"RasterInput=-1", [](auto& r) { return r.RasterInput == 0; }},
        {"AppendFile=all.pdf", [](auto& r) { return r.AppendFile == "all.pdf"; }},
        {"SleepPDF=0", [](auto& r) { return r.SleepPDF == 0; }},
        {"EraseFile=/tmp/x", [](auto& r) { return r.EraseFile == "/tmp/x"; }},
        // Defaults-only keys are not read from parameter files.
        {"DwgEnlarge=0", [](auto& r) { return r.DwgEnlarge == 1; }},
        {"NoAttr=1", [](auto& r) { return r.NoAttr == 0; }},
        {"HpglScale1=9", [](auto& r) { return r.HpglScale1 == 1.0; }},
        // JoinPDF is always 1 after a parameter file.
        {"JoinPDF=5", [](auto& r) { return r.JoinPDF == 1; }},
    };
    for (const TakenCase& c : cases) {
        CJobSettings record;
        ReadInto(record, std::string("[Work]\n") + c.line + "\n");
        EXPECT_TRUE(c.expect(record)) << c.line;
    }
}

TEST_F(ParameterFileTest, InputChain) {
    Read(
        "[Work]\nInFile=/in/first.dwg\nInFile1=/in/second.dwg\nInFile2=/in/third.dwg\n"
        "InFile4=/in/never.dwg\n");
    EXPECT_EQ(s.InFiles,
              (std::vector<std::string>{"/in/first.dwg", "/in/second.dwg", "/in/third.dwg"}));

    s.InFiles.clear();
    Read("[Work]\nInFile=/in/only.dwg\nInFile2=/in/skipped.dwg\n");
    EXPECT_EQ(s.InFiles, (std::vector<std::string>{"/in/only.dwg"}));

    s.InFiles.clear();
    Read("[Work]\nInFile1=\nInFile2=/in/skipped.dwg\n");
    EXPECT_TRUE(s.InFiles.empty());

    // Lists are appended to, never emptied.
    s.InFiles = {"/in/earlier.dwg"};
    Read("[Work]\nInFile1=/in/later.dwg\n");
    EXPECT_EQ(s.InFiles, (std::vector<std::string>{"/in/earlier.dwg", "/in/later.dwg"}));
}

TEST_F(ParameterFileTest, LayerChain) {
    Read("[LayerList]\nLayer0=+WALL\nLayer1=-DOOR\nLayer3=+ROOF\n");
    EXPECT_EQ(s.LayerList.Match("WALL"), 2);
    EXPECT_EQ(s.LayerList.Match("door"), 1);
    EXPECT_EQ(s.LayerList.Match("ROOF"), 0);

    CJobSettings other;
    SettingsHome::WriteFile(m_file, "[LayerList]\nLayer1=+WALL\n");
    other.ReadParameterFile(m_file.string());
    EXPECT_EQ(other.LayerList.Match("WALL"), 0) << "no Layer0, no layers";
}

TEST(ParseColumnText, SplitsAtTheFirstColon) {
    struct Case {
        const char* value;
        int result;
        std::uint16_t column;
        const char* text;
    };
    const Case cases[] = {
        {"1:abc", 1, 0, "abc"},       {" 12:x:y", 1, 11, "x:y"},   {"+3:", 1, 2, ""},
        {"0:zero", 1, 65535, "zero"}, {":none", 1, 65535, "none"}, {"-4:neg", 1, 65535, "neg"},
        {"65536:x", 1, 65535, "x"},   {"65537:x", 1, 65535, "x"},  {"99999999999:x", 1, 65535, "x"},
    };
    for (const Case& c : cases) {
        std::string text = "unchanged";
        std::uint16_t column = 1;
        EXPECT_EQ(ParseColumnText(c.value, text, column), c.result) << c.value;
        EXPECT_EQ(column, c.column) << c.value;
        EXPECT_EQ(text, c.text) << c.value;
    }
    std::string text = "unchanged";
    std::uint16_t column = 1;
    EXPECT_EQ(ParseColumnText("no colon", text, column), 0);
}

TEST_F(ParameterFileTest, HeaderTextColumnsAndCuts) {
    Read(
        "[SrcDoc]\n"
        "Text1=117:ABCDEFGHIJ\n"  // last allowed column: two characters left
        "Text2=118:skipped\n"
        "Text3=0:skipped\n"
        "Text4=no colon\n"  // skipped, reading goes on
        "Text5=1:first\n"
        "Text6=\n"  // ends the section
        "Text7=2:never\n"
        "[DstDoc]\n"
        "Text1=100:12345678901234567890\n"  // 19 characters left
        "[Notes]\n"
        "Text1=760:abcdef\n"
        "Text2=761:skipped\n"
        "Text3=65537:wrapped\n"
        "[Tiff270]\n"
        "Text1=5:Drawing 7\n"
        "[Split]\n");
    EXPECT_EQ(s.SrcDocTexts.Texts, (std::vector<std::string>{"AB", "first"}));
    EXPECT_EQ(s.SrcDocTexts.Columns, (std::vector<std::uint16_t>{116, 0}));
    EXPECT_EQ(s.DstDocTexts.Texts, (std::vector<std::string>{"1234567890123456789"}));
    EXPECT_EQ(s.DstDocTexts.Columns, (std::vector<std::uint16_t>{99}));
    EXPECT_EQ(s.NotesTexts.Texts, (std::vector<std::string>{"ab"}));
    EXPECT_EQ(s.NotesTexts.Columns, (std::vector<std::uint16_t>{759}));
    EXPECT_EQ(s.Tiff270Texts.Texts, (std::vector<std::string>{"Drawing 7"}));
    EXPECT_EQ(s.Tiff270Texts.Columns, (std::vector<std::uint16_t>{4}));
}

TEST_F(ParameterFileTest, SplitTakenOnlyAboveZero) {
    Read("[Split]\nActive=0\nLongFilenames=0\nOverlap=0\nWidth=-5\nHeight=420\n");
    EXPECT_EQ(s.SplitActive, 1);
    EXPECT_EQ(s.SplitLongFilenames, 1);
    EXPECT_EQ(s.SplitOverlap, 10);
    EXPECT_EQ(s.SplitWidth, 1500);
    EXPECT_EQ(s.SplitHeight, 420);

    CJobSettings off;  // splitting off by default
    SettingsHome::WriteFile(m_file, "[Split]\nActive=1\n");
    off.ReadParameterFile(m_file.string());
    EXPECT_EQ(off.SplitActive, 1);
}

TEST_F(ParameterFileTest, StringValuesAreCutTo260Bytes) {
    const std::string longPath = "/" + std::string(299, 'p');
    // 259 bytes and then a two-byte character across the limit: the character goes whole.
    const std::string accented = std::string(259, 'e') + "\xC3\xA9" + "tail";
    Read("[Work]\nInFile=" + longPath + "\nPenFile=" + accented + "\n[LayerList]\nLayer0=+" +
         std::string(300, 'L') + "\n");
    ASSERT_EQ(s.InFiles.size(), 1u);
    EXPECT_EQ(s.InFiles[0], longPath.substr(0, 260));
    EXPECT_EQ(s.PenFile, std::string(259, 'e'));
    EXPECT_EQ(s.LayerList.Match(std::string(259, 'L')), 2);
}

TEST_F(ParameterFileTest, MissingFileChangesNothing) {
    Base(s);
    s.ReadParameterFile((home.Root() / "absent.par").string());
    CJobSettings expected;
    Base(expected);
    EXPECT_EQ(s.Dpi, expected.Dpi);
    EXPECT_EQ(s.OutDir, expected.OutDir);
    EXPECT_TRUE(s.InFiles.empty());
    EXPECT_EQ(s.JoinPDF, 1);
}

}  // namespace
