// The run command's demo as a new user meets it: the settings its script writes convert the
// example drawings (DXF and DWG) and the plots dropped into its folder.
#include <gtest/gtest.h>

#include "tests/server_e2e/EngineRunSupport.h"

namespace {

const fs::path kSource = PLOTMILL_SOURCE_DIR;
const fs::path kDwgFixtures = kSource / "../shared/fixtures/dwg";

TEST(Demo, ConvertsTheExampleDrawingsAndPlots) {
    if (!fs::exists(e2e::kProgram)) {
        GTEST_SKIP() << "the program is not built";
    }
    ServerHome home;
    const fs::path demo = home.Root() / "demo";
    fs::create_directories(demo / "in");
    std::vector<fs::path> inputs;
    for (const char* drawing : {"libredwg_example_r14.dxf", "libredwg_example_2018.dwg"}) {
        if (fs::exists(kDwgFixtures / drawing)) {
            inputs.push_back(kDwgFixtures / drawing);
        } else {
            std::printf("(%s is absent: only the plots are dropped)\n", drawing);
        }
    }
    for (const auto& entry : fs::directory_iterator(kSource / "tests/hpgl/plots")) {
        if (entry.path().extension() == ".plt") {
            inputs.push_back(entry.path());
        }
    }
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        ServerHome::WriteOld(demo / "in" / input.filename(), ServerHome::ReadFile(input));
    }

    e2e::PollingProgram program(
        home, {},
        {"/bin/sh", (kSource / "app/plotmill-demo.sh").string(), e2e::kProgram, demo.string()});
    ASSERT_TRUE(program.Started());
    const bool done = e2e::WaitFor([&]() {
        for (const fs::path& input : inputs) {
            if (fs::exists(demo / "in" / input.filename())) {
                return !program.Running();
            }
        }
        return true;
    });
    const bool stoppedCleanly = program.Stop();
    const std::string log = ServerHome::ReadFile(demo / "PLOTMILL.LOG");
    ASSERT_TRUE(done) << program.Output() << log;
    EXPECT_TRUE(stoppedCleanly);
    EXPECT_EQ(log.find("* * * ERROR"), std::string::npos) << log;
    for (const fs::path& input : inputs) {
        const fs::path result = demo / "out" / input.filename().replace_extension(".TIF");
        const e2e::TiffInfo info = e2e::ReadTiffInfo(result);
        EXPECT_TRUE(info.read) << result << "\n" << info.text;
        EXPECT_GT(e2e::BlackPixels(result), 0) << result;
    }
}

}  // namespace
