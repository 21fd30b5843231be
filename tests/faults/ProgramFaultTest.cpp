// The real program under faults an operator's machine sees: stopped with SIGTERM in the
// middle of a drawing, and killed outright while a drawing is being converted.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/faults/FaultSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server_e2e/EngineRunSupport.h"

namespace {

using e2e::kProgram;
using e2e::WaitFor;

// A polling folder holding the drawing of nested blocks that stands for a billion lines.
struct BombFixture : ::testing::Test {
    void SetUp() override {
        if (!fs::exists(kProgram)) {
            GTEST_SKIP() << "the program is not built";
        }
        const fs::path pen = home.Root() / "default.pen";
        ServerHome::WriteFile(pen, "25\n");
        home.WriteIni("Interval=1\nHPGL=0\nPAR=0\nRASTER=0\n",
                      "Format=10\nOverWrite=1\nPenFile=" + pen.string() + "\n");
        ServerHome::WriteOld(home.In() / "BOMB.DXF", faults::NestedBlocksDxf(9, 10));
    }
    std::string Log() const { return ServerHome::ReadFile(home.LogFile()); }
    // Waits until the log holds "Processing file" for the drawing count times.
    bool WaitForJob(int count) {
        const std::string line = "Processing file: " + (home.In() / "BOMB.DXF").string() + "\r\n";
        return WaitFor([&] {
            const std::string log = Log();
            int n = 0;
            for (std::size_t at = log.find(line); at != std::string::npos;
                 at = log.find(line, at + 1)) {
                ++n;
            }
            return n >= count;
        });
    }
    ServerHome home;
};

// SIGTERM ends the job at its next progress step: within two seconds, the input kept where
// it is, no result, and "Stopping" in the log.
TEST_F(BombFixture, SigtermEndsARunningJobWithinTwoSeconds) {
    e2e::PollingProgram program(home);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForJob(1)) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.Running()) << "the drawing was done too soon to be stopped\n" << Log();
    const auto sent = std::chrono::steady_clock::now();
    const int status = program.Kill(SIGTERM);
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::exists(home.In() / "BOMB.DXF"));
    EXPECT_FALSE(fs::exists(home.In() / "BOMB.DXF.ERR"));
    EXPECT_FALSE(fs::exists(home.Out() / "BOMB.TIF"));
    const std::string log = Log();
    EXPECT_NE(log.find("The job was stopped; " + (home.In() / "BOMB.DXF").string()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" - Stopping\r\n"), std::string::npos) << log;
}

// A drawing that was being converted when the program died is taken again once; when the
// program dies in it a second time, the next start sets it aside.
TEST_F(BombFixture, AnInputInterruptedTwiceIsSetAside) {
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        e2e::PollingProgram program(home);
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(WaitForJob(run)) << Log();
        const int status = program.Kill(SIGKILL);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_TRUE(fs::exists(home.In() / "BOMB.DXF"));
    }
    e2e::PollingProgram program(home);
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(WaitFor([&] { return fs::exists(home.In() / "BOMB.DXF.ERR"); })) << Log();
    EXPECT_TRUE(program.Stop());
    const std::string log = Log();
    const std::string input = (home.In() / "BOMB.DXF").string();
    EXPECT_NE(log.find(input + " was being converted when the program ended; it is taken again"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find(input + " was being converted when the program ended 2 times; it is set aside"),
        std::string::npos)
        << log;
    // No record of a finished run stays in the program folder.
    for (const auto& entry : fs::directory_iterator(home.Home())) {
        EXPECT_NE(entry.path().extension(), ".job") << entry.path();
    }
}

}  // namespace
