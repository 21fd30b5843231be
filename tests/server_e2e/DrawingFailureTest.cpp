// The drawing jobs with the real engine: when a drawing cannot be opened, the log gives
// the reason after message 109 (the DWG converter's text for a DWG file, what the file is
// for one that is no drawing), and never the reason of an earlier file.
#include <gtest/gtest.h>

#include "engine/DwgEnvironment.h"
#include "server/MainDlg.h"
#include "server/RasterizeAdapter.h"
#include "tests/server/ServerTestSupport.h"

namespace {

const fs::path kCutSource = PLOTMILL_SOURCE_DIR "/../shared/fixtures/dwg/libredwg_example_r14.dwg";

// A DWG file cut after its first 3000 bytes (made up when the fixture is absent).
std::string CutDwg() {
    return fs::exists(kCutSource) ? ServerHome::ReadFile(kCutSource).substr(0, 3000)
                                  : std::string("AC1014") + std::string(3000, '\x55');
}

// The log line that follows the first "Can not create DWG object" after from.
std::string LineAfter109(const std::string& log, std::size_t from = 0) {
    const std::string created = "* * * ERROR * * * - Can not create DWG object\r\n";
    const std::size_t at = log.find(created, from);
    if (at == std::string::npos) {
        return "(no message 109)";
    }
    const std::size_t start = at + created.size();
    return log.substr(start, log.find("\r\n", start) - start);
}

TEST(DrawingFailure, TheJobLogsWhyADwgFileCouldNotBeRead) {
    ASSERT_TRUE(InitDwgEnvironment(nullptr));
    ServerHome home;
    home.WriteIni("", "Format=10\n");
    const fs::path named = home.Root() / "named.dwg";
    ServerHome::WriteFile(named, CutDwg());
    ServerHome::WriteFile(home.In() / "CUT.DWG", CutDwg());
    ServerHome::WriteFile(home.In() / "JOB.PAR", "[Work]\nInFile=" + named.string() + "\nOutFile=" +
                                                     (home.Out() / "JOB.TIF").string() + "\n");
    // Not a drawing at all, and no DWG: nothing more is known of it.
    ServerHome::WriteFile(home.In() / "NOISE.DXF", "no drawing here\n");
    CMainDlg dlg(MakeRasterizeJob);
    dlg.StepPauseMs = 0;
    const std::string dir = home.In().string() + "/";

    struct Case {
        const char* name;
        std::function<int()> run;
        std::string reason;  // a part of the line after message 109
    };
    const std::vector<Case> cases = {
        {"polled DWG", [&] { return dlg.ProcessDWG(dir, "CUT.DWG"); },
         "DWG file " + (home.In() / "CUT.DWG").string()},
        {"DWG named by a parameter file", [&] { return dlg.ProcessParameterFile(dir, "JOB.PAR"); },
         "DWG file " + named.string()},
        {"no drawing after a DWG", [&] { return dlg.ProcessDWG(dir, "NOISE.DXF"); },
         "NOISE.DXF is not a DWG or DXF drawing: it is a file beginning \"no drawing here\\n\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = ServerHome::ReadFile(home.LogFile()).size();
        EXPECT_EQ(c.run(), 0);
        const std::string log = ServerHome::ReadFile(home.LogFile());
        const std::string next = LineAfter109(log, before);
        EXPECT_EQ(next.rfind("* * * ERROR * * * - ", 0), 0u) << log;
        EXPECT_NE(next.find(c.reason), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::exists(home.In() / "CUT.DWG.ERR"));
    EXPECT_TRUE(fs::exists(home.In() / "JOB.PAR.ERR"));
    EXPECT_TRUE(fs::exists(named)) << "a parameter file's input stays";
    EXPECT_FALSE(fs::exists(home.Out() / "JOB.TIF"));
}

}  // namespace
