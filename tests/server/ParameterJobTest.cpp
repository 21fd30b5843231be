// Parameter-file jobs with raster inputs through the program's own raster conversion.
#include <gtest/gtest.h>

#include "resources/StringTable.h"
#include "server/MainDlg.h"
#include "tests/server/ServerTestSupport.h"

namespace {

struct ParFixture : ::testing::Test {
    ServerHome home;
    void SetUp() override { home.WriteIni("", "Format=10\nOverWrite=1\n"); }
    std::string dir() const { return home.In().string() + "/"; }
    void WritePar(const std::string& name, const std::string& work) {
        ServerHome::WriteFile(home.In() / name, "[Work]\nRasterInput=1\n" + work);
    }
};

TEST_F(ParFixture, OneTiffInputIsConvertedAndTheImageKept) {
    const fs::path img = home.Root() / "img.tif";
    WriteTestTiff(img, 64, 32, 200);
    const fs::path out = home.Out() / "RESULT.TIF";
    WritePar("JOB.PAR",
             "InFile=" + img.string() + "\nOutFile=" + out.string() + "\n[Tiff270]\nT1=1:HELLO\n");
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessParameterFile(dir(), "JOB.PAR"), 1) << dlg.Report().LogText();
    EXPECT_TRUE(fs::exists(img));
    EXPECT_FALSE(fs::exists(home.In() / "JOB.PAR"));
    EXPECT_EQ(TiffPageCount(out), 1);
}

TEST_F(ParFixture, ThreeInputsMakeOneThreePageFile) {
    std::string work;
    for (int i = 0; i < 3; ++i) {
        const fs::path img = home.Root() / ("p" + std::to_string(i) + ".tif");
        WriteTestTiff(img, 64 + 8 * i, 32, 200);
        work += (i == 0 ? "InFile=" : "InFile" + std::to_string(i) + "=") + img.string() + "\n";
    }
    const fs::path out = home.Out() / "ALL.TIF";
    ServerHome::WriteFile(out, "old");
    WritePar("J3.PAR", work + "OutFile=" + out.string() + "\n");
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessParameterFile(dir(), "J3.PAR"), 1) << dlg.Report().LogText();
    EXPECT_EQ(TiffPageCount(out), 3);
    EXPECT_NE(dlg.Report().LogText().find(FormatResString(130, out.string())), std::string::npos);
}

TEST_F(ParFixture, MissingSecondInputAndSinglePageJoinAreErrors) {
    const fs::path img = home.Root() / "a.tif";
    WriteTestTiff(img, 64, 32, 200);
    const std::string missing = (home.Root() / "missing.tif").string();
    WritePar("M.PAR", "InFile=" + img.string() + "\nInFile1=" + missing +
                          "\nOutFile=" + (home.Out() / "M.TIF").string() + "\n");
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    EXPECT_EQ(dlg.ProcessParameterFile(dir(), "M.PAR"), 0);
    EXPECT_TRUE(fs::exists(home.In() / "M.PAR.ERR"));
    EXPECT_TRUE(fs::exists(img));
    EXPECT_NE(dlg.Report().LogText().find(FormatResString(124, missing)), std::string::npos);

    WritePar("S.PAR", "Format=18\nInFile=" + img.string() + "\nInFile1=" + img.string() +
                          "\nOutFile=" + (home.Out() / "S.CAL").string() + "\n");
    EXPECT_EQ(dlg.ProcessParameterFile(dir(), "S.PAR"), 0);
    EXPECT_NE(dlg.Report().LogText().find("holds a single page"), std::string::npos);
    EXPECT_FALSE(fs::exists(home.Out() / "S.CAL"));
}

TEST_F(ParFixture, EraseFileIsDeletedAndLogged) {
    const fs::path img = home.Root() / "e.tif";
    WriteTestTiff(img, 64, 32, 200);
    const fs::path erase = home.Root() / "erase.me";
    ServerHome::WriteFile(erase, "x");
    WritePar("E.PAR", "InFile=" + img.string() + "\nOutFile=" + (home.Out() / "E.TIF").string() +
                          "\nEraseFile=" + erase.string() + "\n");
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessParameterFile(dir(), "E.PAR"), 1) << dlg.Report().LogText();
    EXPECT_FALSE(fs::exists(erase));
    EXPECT_NE(dlg.Report().LogText().find("Deleted file: " + erase.string()), std::string::npos);
}

}  // namespace
