// Parameter-file jobs with raster inputs through the engine's job, the program's own.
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
    WritePar("JOB.PAR", "InFile=" + img.string() + "\nOutFile=" + out.string() +
                            "\n[Tiff270]\nText1=1:HELLO\n");
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessParameterFile(dir(), "JOB.PAR"), 1) << dlg.Report().LogText();
    EXPECT_TRUE(fs::exists(img));
    EXPECT_FALSE(fs::exists(home.In() / "JOB.PAR"));
    EXPECT_EQ(TiffPageCount(out), 1);
    TIFF* tif = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    char* description = nullptr;
    ASSERT_EQ(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description), 1);
    EXPECT_STREQ(description, "HELLO");
    TIFFClose(tif);
}

TEST_F(ParFixture, SrcDocTextEndsUpInTheCalsHeader) {
    const fs::path img = home.Root() / "c.tif";
    WriteTestTiff(img, 64, 32, 200);
    const fs::path out = home.Out() / "R.CAL";
    WritePar("C.PAR", "Format=18\nInFile=" + img.string() + "\nOutFile=" + out.string() +
                          "\n[SrcDoc]\nText1=1:DOC-77\n[Notes]\nText1=3:N\n");
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessParameterFile(dir(), "C.PAR"), 1) << dlg.Report().LogText();
    const std::string bytes = ServerHome::ReadFile(out);
    ASSERT_GT(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(10, 6), "DOC-77");
    EXPECT_EQ(bytes.substr(1289, 1), "N");
}

TEST_F(ParFixture, VectorJobsHpglAsksNoRulesAndFixedSizeNeedsBothSides) {
    auto script = std::make_shared<FakeScript>();
    const fs::path in = home.Root() / "plot.plt";
    ServerHome::WriteFile(in, "IN;");
    struct Case {
        std::string work;
        int type;
        int fixed;
        bool rules;
    } cases[] = {
        {"IsHPGL=1\nDwgScale=1\nDwgPen=1\nWidth=100\nHeight=50\n", 1, 1, false},
        {"DwgScale=1\nDwgPen=1\nWidth=0\nHeight=300\n", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        script->calls.clear();
        ServerHome::WriteFile(home.In() / "V.PAR",
                              "[Work]\nInFile=" + in.string() +
                                  "\nOutFile=" + (home.Out() / "V.TIF").string() + "\n" + c.work);
        CMainDlg dlg(FakeFactory(script));
        dlg.StepPauseMs = 0;
        ASSERT_EQ(dlg.ProcessParameterFile(dir(), "V.PAR"), 1) << dlg.Report().LogText();
        EXPECT_EQ(script->calls.front().step, "vector" + std::to_string(c.type));
        EXPECT_EQ(script->calls.back().params.FixedSize, c.fixed);
        const std::string log = dlg.Report().LogText();
        EXPECT_EQ(log.find("Scale from DWG file") != std::string::npos, c.rules);
        EXPECT_EQ(log.find("Pen file from DWG file") != std::string::npos, c.rules);
        EXPECT_TRUE(fs::exists(in));  // the inputs stay
        EXPECT_FALSE(fs::exists(home.In() / "V.PAR"));
    }
}

// An earlier result is replaced only by a whole new one: a job whose save fails leaves it
// as it was, one that succeeds replaces it, and a raster parameter job with OverWrite adds
// its page to an earlier multi-page file. Nothing else is left beside it.
TEST_F(ParFixture, AnEarlierResultIsReplacedOnlyOnSuccess) {
    struct Case {
        const char* what;
        bool parameterJob;
        int format;
        int pages;  // of the result afterwards; 0: the earlier file as it was
    } cases[] = {
        {"raster job", false, 10, 1},
        {"raster job, save fails", false, 19, 0},
        {"parameter job adds a page", true, 10, 2},
        {"parameter job, save fails", true, 19, 0},
    };
    const fs::path img = home.Root() / "img.tif";
    WriteTestTiff(img, 64, 32, 200);
    const fs::path out = home.Out() / "IMG.TIF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        home.WriteIni("", "Format=" + std::to_string(c.format) + "\nOverWrite=1\n");
        WriteTestTiff(out, 48, 16, 200);
        const std::string earlier = ServerHome::ReadFile(out);
        CMainDlg dlg;
        dlg.StepPauseMs = 0;
        int done = 0;
        if (c.parameterJob) {
            WritePar("IMG.PAR", "InFile=" + img.string() + "\nOutFile=" + out.string() + "\n");
            done = dlg.ProcessParameterFile(dir(), "IMG.PAR");
        } else {
            fs::copy_file(img, home.In() / "IMG.TIF", fs::copy_options::overwrite_existing);
            done = dlg.ProcessRaster(dir(), "IMG.TIF");
        }
        EXPECT_EQ(done, c.pages > 0 ? 1 : 0) << dlg.Report().LogText();
        if (c.pages == 0) {
            EXPECT_EQ(ServerHome::ReadFile(out), earlier);
        } else {
            EXPECT_EQ(TiffPageCount(out), c.pages);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(home.Out()), fs::directory_iterator()), 1);
        for (const auto& e : fs::directory_iterator(home.In())) {
            fs::remove(e.path());
        }
    }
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
