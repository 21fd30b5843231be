// How the command line and the presence of a display decide the run, the splash window,
// and the drawing environment's start-up check.
#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "server/FrontEnd.h"
#include "server/MainDlg.h"
#include "server/ServerApp.h"
#include "tests/server/ServerTestSupport.h"

namespace {

class RecordingFrontEnd : public IWindowFrontEnd {
public:
    void ShowSplash() override { events.push_back("splash"); }
    void DestroySplash() override { events.push_back("splash gone"); }
    void ShowStartupError(const std::string& text) override { events.push_back("error: " + text); }
    void RunMainWindow(CMainDlg& dlg) override {
        events.push_back("modal, auto-start " + std::to_string(dlg.AutoStart));
        dlg.OnInitDialog();
        pollingWhileOpen = dlg.IsPolling();
        dlg.Interval = 42;  // as a settings sheet would
    }
    void CreateMainWindow(CMainDlg& dlg) override {
        events.push_back("minimised");
        dlg.OnInitDialog();
    }
    void DestroyMainWindow() override { events.push_back("main gone"); }

    std::vector<std::string> events;
    bool pollingWhileOpen = false;
};

TEST(StartupModes, CommandLineChoosesTheWindowRun) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> events;
        bool polling;
    } cases[] = {
        {{}, {"splash", "modal, auto-start 0", "splash gone"}, false},
        {{"-S"}, {"splash", "modal, auto-start 1", "splash gone"}, true},
        {{"/silent"}, {"splash", "modal, auto-start 1", "splash gone"}, true},
    };
    for (const Case& c : cases) {
        ServerHome home;
        home.WriteIni("Interval=5\n", "");
        RecordingFrontEnd window;
        CServerApp app;
        EXPECT_EQ(app.Run(c.args, &window), 0);
        EXPECT_EQ(window.events, c.events);
        EXPECT_EQ(window.pollingWhileOpen, c.polling);
        // The window's end writes [Polling] back.
        EXPECT_EQ(platform::GetProfileInt(home.Ini(), "Polling", "Interval", 0), 42);
    }
}

TEST(StartupModes, BatchRunsTheJobUnderAMinimisedWindow) {
    ServerHome home;
    home.WriteIni("", "Format=10\n");
    WriteTestTiff(home.Root() / "page.tif", 64, 32, 200);
    ServerHome::WriteFile(home.In() / "one.par",
                          "[Work]\nRasterInput=1\nInFile=" + (home.Root() / "page.tif").string() +
                              "\nOutFile=" + (home.Out() / "ONE.TIF").string() + "\n");
    RecordingFrontEnd window;
    CServerApp app;
    EXPECT_EQ(app.Run({(home.In() / "one.par").string()}, &window), 0);
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"splash", "minimised", "main gone", "splash gone"}));
    EXPECT_EQ(TiffPageCount(home.Out() / "ONE.TIF"), 1);
    EXPECT_NE(ServerHome::ReadFile(home.LogFile()).find("Completed!"), std::string::npos);
}

TEST(StartupModes, AMissingParameterFileThatBeginsLikeTheSwitchIsAnError) {
    ServerHome home;
    home.WriteIni("", "");
    const std::string missing = "/srv/plotmill-no-such-folder/x.par";
    ASSERT_FALSE(fs::exists(missing));
    CServerApp app;
    EXPECT_EQ(app.Run({missing}, nullptr), 1);
    const std::string log = ServerHome::ReadFile(home.LogFile());
    EXPECT_NE(log.find("The parameter file " + missing + " does not exist"), std::string::npos);
    EXPECT_EQ(log.find(" - Starting"), std::string::npos);
}

TEST(StartupModes, DrawingEnvironmentThatFailsEndsTheRunBeforeAnyWindow) {
    {
        ServerHome home;
        home.WriteIni("", "");
        RecordingFrontEnd window;
        CServerApp app;
        app.InitDrawingEnvironment = []() { return false; };
        EXPECT_NE(app.Run({"-S"}, &window), 0);
        EXPECT_EQ(window.events,
                  (std::vector<std::string>{"splash", "error: Can not init DWG/DXF reader",
                                            "splash gone"}));
        EXPECT_FALSE(fs::exists(home.Ini().parent_path() / "PLOTMILL.LOG"));
    }
    {
        // Without a display: the log file and standard error say it.
        ServerHome home;
        home.WriteIni("", "");
        CServerApp app;
        app.InitDrawingEnvironment = []() { return false; };
        ::testing::internal::CaptureStderr();
        const int code = app.Run({"-S"}, nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(code, 0);
        EXPECT_NE(err.find("Can not init DWG/DXF reader"), std::string::npos);
        EXPECT_NE(ServerHome::ReadFile(home.LogFile()).find("Can not init DWG/DXF reader"),
                  std::string::npos);
        // No polling run began: [Polling] is not written.
        EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "RasterExt1", "none"), "none");
    }
}

}  // namespace
