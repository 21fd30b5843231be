// The conversion jobs with a fake conversion: every step result, the overwrite matrix,
// result names, the DWG rule precedence, PDF hand-off and collection mode; and with the
// engine's job, the program's own: a plot converted with its progress, split raster parts.
#include <gtest/gtest.h>

#include "resources/StringTable.h"
#include "server/MainDlg.h"
#include "server/PdfWriter.h"
#include "tests/server/ServerTestSupport.h"

namespace {

struct JobFixture : ::testing::Test {
    ServerHome home;
    std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
    std::string dir() const { return home.In().string() + "/"; }
    bool Has(const CMainDlg& dlg, const std::string& text) {
        return const_cast<CMainDlg&>(dlg).Report().LogText().find(text) != std::string::npos;
    }
};

struct OutcomeCase {
    const char* what;
    bool penOk;
    int vectorResult;
    int rasterizeResult;
    int expected;
    unsigned message;  // expected message id, 0 none
};

TEST_F(JobFixture, EveryEngineResultOfTheHpglJob) {
    const OutcomeCase cases[] = {
        {"pen file fails", false, 1, 0, 0, 107}, {"reader fails", true, -1, 0, 0, 108},
        {"no drawing", true, -2, 0, 0, 109},     {"too large", true, 1, -1, 0, 123},
        {"not written", true, 1, -2, 0, 137},    {"success", true, 1, 0, 1, 116},
    };
    home.WriteIni("", "OverWrite=1\n");
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.In());
        fs::create_directories(home.In());
        ServerHome::WriteOld(home.In() / "PLAN.PLT", "IN;");
        script->penOk = c.penOk;
        script->vectorResult = c.vectorResult;
        script->rasterizeResult = c.rasterizeResult;
        CMainDlg dlg(FakeFactory(script));
        dlg.StepPauseMs = 0;
        EXPECT_EQ(dlg.ProcessHPGL(dir(), "PLAN.PLT"), c.expected);
        EXPECT_FALSE(dlg.IsBusy());
        const std::string msg = LoadResString(c.message);
        EXPECT_TRUE(Has(dlg, msg.substr(0, msg.find('%')))) << dlg.Report().LogText();
        EXPECT_EQ(fs::exists(home.In() / "PLAN.PLT.ERR"), c.expected == 0);
        EXPECT_FALSE(fs::exists(home.In() / "PLAN.PLT"));
        if (c.expected == 1) {
            EXPECT_TRUE(fs::exists(home.Out() / "PLAN.TIF"));
            EXPECT_TRUE(Has(dlg, "Result file: " + (home.Out() / "PLAN.TIF").string()));
        }
        EXPECT_EQ(dlg.Report().Status().rfind("Waiting...", 0), 0u);
    }
}

TEST_F(JobFixture, OverwriteMatrix) {
    struct Case {
        const char* job;
        int overWrite;
        bool convert;
        bool existedAtSave;
    } cases[] = {
        {"HPGL", 0, false, false},
        {"HPGL", 1, true, true},
        {"RASTER", 0, false, false},
        {"RASTER", 1, true, true},  // replaced only by the whole new result
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.job) + " OverWrite=" + std::to_string(c.overWrite));
        home.WriteIni("", "OverWrite=" + std::to_string(c.overWrite) + "\n");
        const bool raster = std::string(c.job) == "RASTER";
        const std::string name = raster ? "IMG.TIF" : "IMG.PLT";
        ServerHome::WriteOld(home.In() / name, "input");
        ServerHome::WriteFile(home.Out() / "IMG.TIF", "old result");
        script->calls.clear();
        CMainDlg dlg(FakeFactory(script));
        dlg.StepPauseMs = 0;
        const int r = raster ? dlg.ProcessRaster(dir(), name) : dlg.ProcessHPGL(dir(), name);
        EXPECT_EQ(r, c.convert ? 1 : 0);
        if (!c.convert) {
            EXPECT_EQ(ServerHome::ReadFile(home.Out() / "IMG.TIF"), "old result");
            EXPECT_TRUE(Has(dlg, LoadResString(115)));
            EXPECT_TRUE(fs::exists(home.In() / (name + ".ERR")));
            fs::remove(home.In() / (name + ".ERR"));
        } else {
            EXPECT_EQ(ServerHome::ReadFile(home.Out() / "IMG.TIF"), "result");
            EXPECT_EQ(script->calls.back().outputExisted, c.existedAtSave);
            EXPECT_TRUE(script->calls.back().temporary);
        }
    }
}

TEST_F(JobFixture, NamesMarkerAndOwnInput) {
    home.WriteIni("", "OverWrite=1\n");
    // A name without "." gives an empty stem.
    ServerHome::WriteOld(home.In() / "NODOT", "x");
    CMainDlg dlg(FakeFactory(script));
    dlg.StepPauseMs = 0;
    EXPECT_EQ(dlg.ProcessHPGL(dir(), "NODOT"), 1);
    EXPECT_TRUE(fs::exists(home.Out() / ".TIF"));
    // The HPGL marker's name stands.
    ServerHome::WriteOld(home.In() / "M.PLT", "x");
    script->vectorResult = 2;
    script->markerResult = (home.Out() / "MARKED.TIF").string();
    EXPECT_EQ(dlg.ProcessHPGL(dir(), "M.PLT"), 1);
    EXPECT_TRUE(fs::exists(home.Out() / "MARKED.TIF"));
    // A marker naming the input itself is refused, the input kept as ".ERR".
    ServerHome::WriteOld(home.In() / "SELF.PLT", "precious");
    script->markerResult = (home.In() / "SELF.PLT").string();
    EXPECT_EQ(dlg.ProcessHPGL(dir(), "SELF.PLT"), 0);
    EXPECT_EQ(ServerHome::ReadFile(home.In() / "SELF.PLT.ERR"), "precious");
    EXPECT_TRUE(Has(dlg, "would replace its own input"));
    // A vanished input.
    script->vectorResult = 1;
    EXPECT_EQ(dlg.ProcessHPGL(dir(), "GONE.PLT"), 0);
    EXPECT_TRUE(Has(dlg, FormatResString(124, dir() + "GONE.PLT")));
}

TEST_F(JobFixture, DwgRulePrecedence) {
    struct Case {
        const char* what;
        std::string defaults;
        int userI1;
        double scale1, scale2;
        std::string pen;
        bool scaleMessage;
    } cases[] = {
        {"special scales win over the rules",
         "DwgSpecial=1\nDwgScale1=2\nDwgScale2=3\nDwgScale=1\nPenFile=g.pen\nDwgPenFile=d.pen\n", 0,
         2, 3, "d.pen", false},
        {"rules give 1 : USERI1 + 0", "DwgScale=1\nPenFile=g.pen\n[DWGScale]\nScaleVar1=1\n", 50, 1,
         50, "g.pen", true},
        {"a rule giving 0 falls back",
         "DwgScale=1\nScale1=1\nScale2=7\nPenFile=g.pen\n[DWGScale]\nScaleVar1=1\n", 0, 1, 7,
         "g.pen", false},
        {"pen rules win over the special pen file",
         "DwgSpecial=1\nDwgPen=1\nDwgPenFile=d.pen\n[DWGPens]\nPenFile1=rule.pen\n", 0, 1, 1,
         "rule.pen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        home.WriteIni("", "OverWrite=1\n" + c.defaults);
        ServerHome::WriteOld(home.In() / "A.DWG", "x");
        script->calls.clear();
        script->userI[0] = c.userI1;
        CMainDlg dlg(FakeFactory(script));
        dlg.StepPauseMs = 0;
        ASSERT_EQ(dlg.ProcessDWG(dir(), "A.DWG"), 1) << dlg.Report().LogText();
        const FakeScript::Call& r = script->calls.back();
        EXPECT_EQ(r.step, "rasterize");
        EXPECT_DOUBLE_EQ(r.params.Scale1, c.scale1);
        EXPECT_DOUBLE_EQ(r.params.Scale2, c.scale2);
        EXPECT_EQ(r.pen, c.pen);
        EXPECT_EQ(Has(dlg, "Scale from DWG file - 1 : "), c.scaleMessage);
        EXPECT_EQ(script->calls.front().step, "vector0");  // drawing read before the pen file
    }
}

TEST_F(JobFixture, PdfFormatGoesToThePdfStepExceptInCollectionMode) {
    home.WriteIni("ProcessDir=1\nProcessDirCreateMultiPage=1\n", "OverWrite=1\nFormat=59\n");
    std::vector<std::size_t> runs;  // pages handed to the page writer, per run
    CMainDlg dlg(FakeFactory(script));
    dlg.StepPauseMs = 0;
    dlg.PdfWriterFactory = [&]() {
        auto w = std::make_unique<CPdfWriter>(
            [&](const std::vector<PdfPageFile>& pages, const fs::path&, const PdfProgress&,
                std::string& error) {
                runs.push_back(pages.size());
                error = "not written in this test";
                return false;
            },
            nullptr);
        w->ReadPageSize = [](const fs::path&, PdfPageSize& size) {
            size = PdfPageSize{100, 100, 200};
            return true;
        };
        return w;
    };
    ServerHome::WriteOld(home.In() / "P.PLT", "x");
    EXPECT_EQ(dlg.ProcessHPGL(dir(), "P.PLT"), 1);
    EXPECT_EQ(script->calls.back().params.Format, 59);
    ASSERT_FALSE(runs.empty());
    runs.clear();
    // In a sub-directory that is joined: a TIFF PackBits page in the output sub-directory,
    // no PDF step (the fake's page cannot be read, so the joining writes no PDF either).
    fs::create_directories(home.In() / "SUB");
    ServerHome::WriteOld(home.In() / "SUB" / "Q.PLT", "x");
    EXPECT_EQ(dlg.ProcessDirectory((home.In() / "SUB").string(), "SUB"), 0);
    EXPECT_EQ(script->calls.back().params.Format, 16);
    EXPECT_EQ(script->calls.back().output, (home.Out() / "SUB" / "Q.TIF").string());
    EXPECT_TRUE(runs.empty());
}

// The progress bar's positions as a window would show them.
struct ProgressView : IReportView {
    void OnProgressChanged(int position) override { positions.push_back(position); }
    std::vector<int> positions;
};

TEST_F(JobFixture, TheEngineConvertsByDefaultAndItsProgressReachesTheEnd) {
    const fs::path pen = home.Root() / "pens.pen";
    ServerHome::WriteFile(pen, "25\n");
    home.WriteIni("", "OverWrite=1\nFormat=10\nDpi=100\nPenFile=" + pen.string() + "\n");
    // A 100 x 50 mm frame.
    ServerHome::WriteOld(home.In() / "PLAN.PLT",
                         "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU;SP0;");
    ServerHome::WriteOld(home.In() / "A.DWG", "no drawing");
    CMainDlg dlg;  // the program's own conversion: the engine's job
    dlg.StepPauseMs = 0;
    ProgressView view;
    dlg.Report().AttachView(&view);
    ASSERT_EQ(dlg.ProcessHPGL(dir(), "PLAN.PLT"), 1) << dlg.Report().LogText();
    TIFF* tif = TIFFOpen((home.Out() / "PLAN.TIF").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t w = 0;
    std::uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    EXPECT_EQ(w, 397u);  // 101 mm with the enlargement's margin, at 100 dpi
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    // One band (1 to 75), the file complete (100), then the job's end (0).
    ASSERT_GE(view.positions.size(), 4u);
    EXPECT_EQ(std::vector<int>(view.positions.end() - 4, view.positions.end()),
              (std::vector<int>{1, 75, 100, 0}));
    // A file that is no drawing fails with its message and is set aside.
    EXPECT_EQ(dlg.ProcessDWG(dir(), "A.DWG"), 0);
    EXPECT_TRUE(Has(dlg, LoadResString(109)));
    EXPECT_TRUE(fs::exists(home.In() / "A.DWG.ERR"));
    dlg.Report().AttachView(nullptr);
}

TEST_F(JobFixture, RasterSplitPartsAreCroppedAndNamed) {
    home.WriteIni("",
                  "OverWrite=1\nFormat=10\n[Split]\nActive=1\nWidth=10\nHeight=10\nOverlap=1\n");
    // 300 x 120 pixels at 254 dpi: tiles of 100 pixels overlapping by 10.
    WriteTestTiff(home.In() / "SHEET.TIF", 300, 120, 254);
    fs::last_write_time(home.In() / "SHEET.TIF",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    CMainDlg dlg;
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessRaster(dir(), "SHEET.TIF"), 1) << dlg.Report().LogText();
    // Columns 0-100, 90-190, 180-280, 270-370 moved back to 200-300; rows 0-100, 90-120.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(TiffPageCount(home.Out() / ("SHEET" + std::to_string(n) + ".TIF")), 1) << n;
    }
    EXPECT_FALSE(fs::exists(home.Out() / "SHEET9.TIF"));
    TIFF* last = TIFFOpen((home.Out() / "SHEET8.TIF").c_str(), "r");
    ASSERT_NE(last, nullptr);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    TIFFGetField(last, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(last, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(last);
    EXPECT_EQ(w, 100u);  // the last column keeps its full width
    EXPECT_EQ(h, 30u);   // the last row is cut
    EXPECT_TRUE(Has(dlg, "Splitting file! Creating part 8 of 8."));
}

TEST_F(JobFixture, DwgSplitPartsAreRenderedAsWindows) {
    home.WriteIni("", "OverWrite=1\n[Split]\nActive=1\nWidth=1500\nHeight=1500\nLongFilenames=0\n");
    script->drawingW = 2000;
    script->drawingH = 1000;
    ServerHome::WriteOld(home.In() / "TESTFILE.DWG", "x");
    CMainDlg dlg(FakeFactory(script));
    dlg.StepPauseMs = 0;
    ASSERT_EQ(dlg.ProcessDWG(dir(), "TESTFILE.DWG"), 1);
    std::vector<FakeScript::Call> renders;
    for (const auto& c : script->calls) {
        if (c.step == "rasterize") {
            renders.push_back(c);
        }
    }
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(fs::path(renders[0].output).filename(), "TESTFIL1.TIF");
    EXPECT_EQ(renders[1].params.X1, 500);
    EXPECT_EQ(renders[1].params.X2, 2000);
    EXPECT_EQ(renders[1].params.Y1, 1000);
    EXPECT_EQ(renders[1].params.Y2, 0);
    EXPECT_EQ(renders[1].params.WindowRelative, 1);
    EXPECT_TRUE(Has(dlg, "Splitting file! Creating part 2 of 2."));
}

}  // namespace
