// The Settings button and the window menu of the main window, on a recording window: what
// OK takes back, what Cancel and the multi-page refusal leave, the poll timer around the
// sheet, and the About item.
#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "server/MainDlg.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/window_model/WindowModelSupport.h"

namespace {

struct SettingsFixture : ::testing::Test {
    void SetUp() override {
        home.WriteIni("Interval=7\n", "Dpi=300\nRotate=90\nShxDir=/fonts/\n");
        iniBefore = ServerHome::ReadFile(home.Ini());
        dlg = std::make_unique<CMainDlg>();
        dlg->AttachWindow(&view);
        dlg->OnInitDialog();
    }
    std::string Defaults(const std::string& key) const {
        return platform::GetProfileString(home.Ini(), "Defaults", key, "<none>");
    }

    ServerHome home;
    std::string iniBefore;
    RecordingMainView view;
    std::unique_ptr<CMainDlg> dlg;
};

TEST_F(SettingsFixture, CancelChangesNothingAndRestoresPolling) {
    ASSERT_TRUE(dlg->OnStart());
    view.turns = {{[](ISettingsSheet& s) {
                       s.Interval = 99;
                       s.Dir = "/elsewhere";
                       s.Defaults.Dpi = 600;
                   },
                   false}};
    dlg->OnSettings();
    EXPECT_EQ(view.sheets, 1);
    EXPECT_EQ(view.polledDuringSheet, std::vector<bool>{false});
    EXPECT_TRUE(dlg->IsPolling());
    EXPECT_EQ(view.timers.at(CMainDlg::kPollTimer), 7000);
    EXPECT_EQ(dlg->Interval, 7);
    EXPECT_EQ(dlg->PollDir, home.In().string() + "/");
    EXPECT_EQ(dlg->Defaults().Dpi, 300);
    EXPECT_EQ(ServerHome::ReadFile(home.Ini()), iniBefore);

    // Stopped before, stopped after.
    dlg->OnStop();
    view.turns = {{nullptr, false}};
    view.sheets = 0;
    dlg->OnSettings();
    EXPECT_FALSE(dlg->IsPolling());
    EXPECT_EQ(view.timers.count(CMainDlg::kPollTimer), 0u);
}

TEST_F(SettingsFixture, OkTakesEveryValueBackWithTheTrims) {
    ASSERT_TRUE(dlg->OnStart());
    view.turns = {{[](ISettingsSheet& s) {
        s.Interval = 20;
        s.Dir = "  /data/in  ";
        s.TypeFlags[CMainDlg::kCalcomp] = 1;
        s.TypeFlags[CMainDlg::kDwg] = 0;
        s.Extensions[CMainDlg::kHpgl][0] = " plt ";
        s.Extensions[CMainDlg::kPar][1] = "ABCD";  // cut at the next start, not here
        s.ProcessDir = 1;
        s.ProcessDirCopyFiles = 1;
        s.MaxPages = 25;
        s.Defaults.Dpi = 400;
        s.Defaults.Format = 10;
        s.Defaults.OutDir = " /results ";
        s.Defaults.ShxDir = "   ";
        s.Defaults.Ext = " TIF ";
        s.Defaults.SplitWidth = 900;
        // Not edited by the sheet: never taken back.
        s.Defaults.Rotate = 0;
        s.Defaults.SleepPDF = 5;
        s.Defaults.JoinPDF = 9;
    }}};
    dlg->OnSettings();

    EXPECT_EQ(dlg->Interval, 20);
    EXPECT_EQ(dlg->PollDir, "/data/in/");
    EXPECT_EQ(dlg->TypeFlags[CMainDlg::kCalcomp], 1);
    EXPECT_EQ(dlg->TypeFlags[CMainDlg::kDwg], 0);
    EXPECT_EQ(dlg->Extensions[CMainDlg::kHpgl][0], "plt");
    EXPECT_EQ(dlg->Extensions[CMainDlg::kPar][1], "ABCD");
    EXPECT_EQ(dlg->ProcessDir, 1);
    EXPECT_EQ(dlg->ProcessDirCopyFiles, 1);
    EXPECT_EQ(dlg->MaxPages, 25);
    // The poll timer restarts with the new Interval; polling goes on.
    EXPECT_TRUE(dlg->IsPolling());
    EXPECT_EQ(view.timers.at(CMainDlg::kPollTimer), 20000);

    const CJobSettings& d = dlg->Defaults();
    EXPECT_EQ(d.Dpi, 400);
    EXPECT_EQ(d.Format, 10);
    EXPECT_EQ(d.OutDir, "/results/");
    EXPECT_EQ(d.ShxDir, "");  // an empty folder stays empty
    EXPECT_EQ(d.Ext, "TIF");
    EXPECT_EQ(d.SplitWidth, 900);
    EXPECT_EQ(d.Rotate, 90);
    EXPECT_EQ(d.SleepPDF, 1000);
    EXPECT_EQ(d.JoinPDF, 1);

    // The job defaults are saved; [Polling] waits for the end of the window.
    EXPECT_EQ(Defaults("Dpi"), "400");
    EXPECT_EQ(Defaults("OutDir"), "/results/");
    EXPECT_EQ(Defaults("Ext"), "TIF");
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "Interval", ""), "7");
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "MaxPages", "<none>"), "<none>");
    dlg.reset();
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "Interval", ""), "20");
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "Dir", ""), "/data/in/");
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "HPGLExt1", ""), "plt");
}

TEST_F(SettingsFixture, SheetOkdUnchangedSavesWhatWasRead) {
    view.turns = {{nullptr, true}};
    dlg->OnSettings();
    CJobSettings reread;
    reread.LoadDefaults();
    std::string before;
    std::string after;
    dlg->Defaults().VisitDefaults(
        [&](std::string_view s, std::string_view k, const std::string& v) {
            before += std::string(s) + "/" + std::string(k) + "=" + v + "\n";
        });
    reread.VisitDefaults([&](std::string_view s, std::string_view k, const std::string& v) {
        after += std::string(s) + "/" + std::string(k) + "=" + v + "\n";
    });
    EXPECT_EQ(before, after);
    EXPECT_EQ(Defaults("ShxDir"), "/fonts/");
}

TEST_F(SettingsFixture, NotAMultiPageFormatReopensTheSheetWithTheOldValues) {
    ASSERT_TRUE(dlg->OnStart());
    view.turns = {{[](ISettingsSheet& s) {
                       s.Interval = 50;
                       s.ProcessDir = 1;
                       s.ProcessDirCreateMultiPage = 1;
                       s.Defaults.Format = 18;  // CALS: one page per file
                   },
                   true},
                  {[](ISettingsSheet& s) { s.Interval = 60; }, false}};
    dlg->OnSettings();
    EXPECT_EQ(view.errors, std::vector<std::string>{LoadResString(145)});
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[1].second, 7);  // the refused edit is gone
    EXPECT_EQ(view.polledDuringSheet, (std::vector<bool>{false, false}));
    EXPECT_EQ(dlg->Interval, 7);
    EXPECT_EQ(dlg->ProcessDirCreateMultiPage, 0);
    EXPECT_TRUE(dlg->IsPolling());
    EXPECT_EQ(ServerHome::ReadFile(home.Ini()), iniBefore);

    // The same combination with a multi-page format passes.
    view = RecordingMainView();
    view.turns = {{[](ISettingsSheet& s) {
        s.ProcessDir = 1;
        s.ProcessDirCreateMultiPage = 1;
        s.Defaults.Format = 10;
    }}};
    dlg->AttachWindow(&view);
    dlg->OnSettings();
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(dlg->ProcessDirCreateMultiPage, 1);
    EXPECT_EQ(Defaults("Format"), "10");
}

TEST(SettingsCommand, NothingWithoutAWindow) {
    ServerHome home;
    home.WriteIni("", "Dpi=200\n");
    const std::string before = ServerHome::ReadFile(home.Ini());
    CMainDlg dlg;
    dlg.OnSettings();  // a run without a display has no sheet to show
    EXPECT_EQ(ServerHome::ReadFile(home.Ini()), before);
    EXPECT_EQ(dlg.Defaults().Dpi, 200);
}

TEST(SystemMenu, AboutItemOpensTheAboutBoxOtherCommandsPass) {
    ServerHome home;
    RecordingMainView view;
    CMainDlg dlg;
    dlg.AttachWindow(&view);
    struct Case {
        unsigned id;
        bool handled;
    } cases[] = {
        {0x10, true},     // the About item
        {0x1F, true},     // its low four bits are the system's own
        {0x20, false},    // another item
        {0xF020, false},  // minimise
        {0xF060, false},  // close
        {0x0, false},
    };
    for (const Case& c : cases) {
        view.aboutBoxes = 0;
        EXPECT_EQ(dlg.OnSysCommand(c.id), c.handled) << c.id;
        EXPECT_EQ(view.aboutBoxes, c.handled ? 1 : 0) << c.id;
    }
}

}  // namespace
