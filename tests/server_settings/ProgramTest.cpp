// The program as started from the command line: it names itself and shows the settings
// it read from Plotmill.ini in its folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/ChildProcess.h"
#include "tests/server_settings/SettingsHome.h"

namespace {

const std::string kProgram = PLOTMILL_BINARY_DIR "/app/plotmill";

platform::ChildResult RunProgram(const SettingsHome& home) {
    platform::ChildOptions options;
    options.env = {{"PLOTMILL_HOME", home.Home().string()},
                   {"XDG_CONFIG_HOME", (home.Root() / "config").string()}};
    options.timeout = std::chrono::seconds(60);
    return platform::RunChild({kProgram}, options);
}

TEST(Program, PrintsVersionAndTheSettingsOfItsIniFile) {
    if (!std::filesystem::exists(kProgram)) {
        GTEST_SKIP() << "the program is not built: " << kProgram;
    }
    SettingsHome home;
    SettingsHome::WriteFile(home.Ini(),
                            "[Defaults]\r\nDpi=406\r\nOutDir=/srv/out/\r\n"
                            "[Split]\r\nActive=1\r\n");
    const platform::ChildResult r = RunProgram(home);
    ASSERT_TRUE(r.Succeeded()) << r.output;
    EXPECT_NE(r.output.find("Plotmill 1."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(home.Ini().string()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nDpi=406\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nOutDir=/srv/out/\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[Split]\nActive=1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nOverWrite=1\n"), std::string::npos) << r.output;
    // Showing the settings writes nothing.
    EXPECT_EQ(SettingsHome::ReadFile(home.Ini()),
              "[Defaults]\r\nDpi=406\r\nOutDir=/srv/out/\r\n[Split]\r\nActive=1\r\n");
}

}  // namespace
