// Hand-edited settings refused at start, and the command line.
#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "resources/StringTable.h"
#include "server/MainDlg.h"
#include "server/ServerApp.h"
#include "tests/server/ServerTestSupport.h"

namespace {

TEST(Startup, RefusedSettingsTable) {
    struct Case {
        const char* polling;
        const char* defaults;
        std::string message;
    } cases[] = {
        {"DWGExt1=PLT\n", "", LoadResString(129)},
        {"HPGLExt2=plt\n", "", LoadResString(129)},
        {"", "MaxWidth=32768\n", LoadResString(144)},
        {"", "MaxHeight=99\n", LoadResString(144)},
        {"ProcessDir=1\nProcessDirCreateMultiPage=1\n", "Format=18\n", LoadResString(145)},
        {"MaxPages=0\n", "", LoadResString(146)},
        {"Interval=3601\n", "", LoadResString(147)},
        {"", "Dpi=19\n", "The resolution must be between 20 and 9999 dpi!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ServerHome home;
        home.WriteIni(c.polling, c.defaults);
        CMainDlg dlg;
        EXPECT_FALSE(dlg.OnStart());
        EXPECT_FALSE(dlg.IsPolling());
        EXPECT_NE(dlg.Report().LogText().find(c.message), std::string::npos)
            << dlg.Report().LogText();
    }
    // Accepted bounds and a raster extension equal to an HPGL one.
    ServerHome home;
    home.WriteIni("RasterExt1=PLT\nInterval=3600\nMaxPages=1500\n",
                  "MaxWidth=32767\nMaxHeight=65535\nDpi=9999\n");
    CMainDlg dlg;
    EXPECT_TRUE(dlg.CheckSettings(true).empty());
}

TEST(Startup, ADefaultTypeThatCanOnlyBeReadIsWarnedOf) {
    const struct {
        int format;
        const char* warning;  // null: none
    } cases[] = {
        {19, "the default output type 19 (LDA, Laser Data) can be read but not written"},
        {23, "the default output type 23 (KFX, KOFAX) can be read but not written"},
        {30, "the default output type 30 (MSP, Microsoft Paint) can be read but not written"},
        {10, nullptr},
        {14, nullptr},
        {49, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ServerHome home;
        home.WriteIni("", "Format=" + std::to_string(c.format) + "\n");
        CMainDlg dlg;
        dlg.OnInitDialog();
        const std::string log = dlg.Report().LogText();
        if (c.warning != nullptr) {
            EXPECT_NE(log.find(std::string("> > > > > Warning: ") + c.warning), std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
        }
    }
}

TEST(Startup, EmptyOrRootPollingDirectoryIsRefused) {
    for (const char* dir : {"", "/", "\\"}) {
        ServerHome home;
        ServerHome::WriteFile(home.Ini(), std::string("[Polling]\nDir=") + dir + "\n");
        CMainDlg dlg;
        EXPECT_FALSE(dlg.OnStart()) << dir;
        EXPECT_NE(dlg.Report().LogText().find("root of the file system"), std::string::npos);
    }
}

TEST(Startup, StopIsLoggedAndPollingWrittenBack) {
    ServerHome home;
    home.WriteIni("Interval=7\n", "");
    {
        CMainDlg dlg;
        ASSERT_TRUE(dlg.OnStart());
        dlg.OnStop();
        EXPECT_NE(dlg.Report().LogText().find(" - Stopping"), std::string::npos);
    }
    EXPECT_EQ(platform::GetProfileInt(home.Ini(), "Polling", "Interval", 0), 7);
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "RasterExt1", ""), "TIF");
}

TEST(CommandLine, Table) {
    ServerHome home;
    const fs::path sfile = home.In() / "Sjob.par";
    ServerHome::WriteFile(sfile, "[Work]\n");
    struct Case {
        std::vector<std::string> args;
        ServerCommandLine::Mode mode;
    } cases[] = {
        {{}, ServerCommandLine::kInteractive},
        {{"-S"}, ServerCommandLine::kPoll},
        {{"/s"}, ServerCommandLine::kPoll},
        {{"-Start"}, ServerCommandLine::kPoll},
        {{"/SILENT"}, ServerCommandLine::kPoll},
        {{"S"}, ServerCommandLine::kBatch},
        {{"-X"}, ServerCommandLine::kBatch},
        {{sfile.string()}, ServerCommandLine::kBatch},
        // Paths that begin like the switch: a missing one is a batch job that says so.
        {{"/srv/jobs/x.par"}, ServerCommandLine::kBatch},
        {{"/Sjob.PAR"}, ServerCommandLine::kBatch},
        {{"/s/x"}, ServerCommandLine::kBatch},
        {{"/SILENT.par"}, ServerCommandLine::kBatch},
        {{"/Start"}, ServerCommandLine::kPoll},
        {{"/s.par"}, ServerCommandLine::kBatch},
        {{"-S/x.par"}, ServerCommandLine::kPoll},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseServerCommandLine(c.args).mode, c.mode) << testing::PrintToString(c.args);
    }
    const ServerCommandLine srv = ParseServerCommandLine({"/srv/jobs/x.par"});
    EXPECT_EQ(srv.dir, "/srv/jobs/");
    EXPECT_EQ(srv.name, "x.par");
    const ServerCommandLine one = ParseServerCommandLine({"/data/jobs/one job.par"});
    EXPECT_EQ(one.mode, ServerCommandLine::kBatch);
    EXPECT_EQ(one.dir, "/data/jobs/");
    EXPECT_EQ(one.name, "one job.par");
    const ServerCommandLine rel = ParseServerCommandLine({"ONE.PAR"});
    EXPECT_EQ(rel.dir, fs::current_path().string() + "/");
    EXPECT_EQ(rel.name, "ONE.PAR");
}

}  // namespace
