#include "server/ForwardJob.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/Profile.h"
#include "platform/ReportSink.h"
#include "tests/server_settings/SettingsHome.h"
#include "tests/support/ReportRecorder.h"

namespace {

namespace fs = std::filesystem;

// "PLM", upper-case hexadecimal digits, ".PAR".
bool IsForwardName(const std::string& name) {
    const std::string prefix = "PLM";
    const std::string suffix = ".PAR";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, 3, prefix) != 0 ||
        name.compare(name.size() - 4, 4, suffix) != 0) {
        return false;
    }
    const std::string digits = name.substr(3, name.size() - 7);
    return digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

class ForwardTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_target); }

    std::string Par(const std::string& text) {
        SettingsHome::WriteFile(m_par, text);
        return m_par.string();
    }
    std::vector<fs::path> Files(const fs::path& folder) const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder)) {
            out.push_back(e.path());
        }
        return out;
    }

    SettingsHome home;
    fs::path m_par = home.Root() / "in" / "job.par";
    fs::path m_target = home.Root() / "next";
    testsupport::ReportRecorder m_log;  // registered while the test runs
};

TEST_F(ForwardTest, PrinterSectionBecomesTheWorkOfANewFile) {
    const ForwardResult r = ForwardPrinterSection(
        Par("[Work]\nDpi=300\n[Printer]\nDpi = 200\nParDirectory= " + m_target.string() +
            " \nInFile=\"/in/a b.dwg\"\nFormat=10\n"));
    ASSERT_EQ(r.outcome, ForwardOutcome::Forwarded);
    const std::vector<fs::path> files = Files(m_target);
    ASSERT_EQ(files.size(), 1u) << "no temporary file is left";
    EXPECT_EQ(files[0], r.file);
    EXPECT_TRUE(IsForwardName(r.file.filename().string())) << r.file;
    EXPECT_EQ(platform::GetProfileSections(r.file), std::vector<std::string>{"Work"});
    EXPECT_EQ(platform::GetProfileKeys(r.file, "Work"),
              (std::vector<std::string>{"Dpi", "InFile", "Format"}));
    EXPECT_EQ(platform::GetProfileString(r.file, "Work", "Dpi", ""), "200");
    EXPECT_EQ(platform::GetProfileString(r.file, "Work", "InFile", ""), "/in/a b.dwg");
    EXPECT_TRUE(m_log.log.empty());

    // A second job gets a name of its own.
    const ForwardResult second = ForwardPrinterSection(m_par.string());
    ASSERT_EQ(second.outcome, ForwardOutcome::Forwarded);
    EXPECT_NE(second.file, r.file);
    EXPECT_EQ(Files(m_target).size(), 2u);
}

TEST_F(ForwardTest, FolderSpellings) {
    // A folder ending in "/" gets no second separator; "\" is taken as a separator.
    std::string backslashed = m_target.string() + "\\";
    for (const std::string& folder : {m_target.string() + "/", backslashed}) {
        fs::remove_all(m_target);
        fs::create_directories(m_target);
        const ForwardResult r =
            ForwardPrinterSection(Par("[Printer]\nParDirectory=" + folder + "\nDpi=1\n"));
        ASSERT_EQ(r.outcome, ForwardOutcome::Forwarded) << folder;
        EXPECT_EQ(r.file.parent_path(), m_target) << folder;
        EXPECT_EQ(Files(m_target).size(), 1u) << folder;
    }
}

TEST_F(ForwardTest, NothingToForward) {
    const char* cases[] = {
        "[Work]\nDpi=300\n",                     // no [Printer]
        "[Printer]\n",                           // no keys
        "[Printer]\nDpi=200\n",                  // no ParDirectory
        "[Printer]\nParDirectory=/\nDpi=200\n",  // shorter than two characters
        "[Printer]\nParDirectory=\nDpi=200\n",
    };
    for (const char* text : cases) {
        EXPECT_EQ(ForwardPrinterSection(Par(text)).outcome, ForwardOutcome::Nothing) << text;
    }
    EXPECT_TRUE(Files(m_target).empty());
    EXPECT_EQ(Files(m_par.parent_path()).size(), 1u) << "no temporary file anywhere";
    EXPECT_TRUE(m_log.log.empty());
    EXPECT_EQ(ForwardPrinterSection((home.Root() / "absent.par").string()).outcome,
              ForwardOutcome::Nothing);
}

TEST_F(ForwardTest, MissingFolderIsLogged) {
    const fs::path missing = home.Root() / "nowhere";
    const ForwardResult r =
        ForwardPrinterSection(Par("[Printer]\nParDirectory=" + missing.string() + "\nDpi=2\n"));
    EXPECT_EQ(r.outcome, ForwardOutcome::Failed);
    EXPECT_FALSE(fs::exists(missing));
    ASSERT_EQ(m_log.log.size(), 1u);
    EXPECT_NE(m_log.log[0].find(m_par.string()), std::string::npos) << m_log.log[0];
    EXPECT_NE(m_log.log[0].find(missing.string()), std::string::npos) << m_log.log[0];
}

TEST_F(ForwardTest, TakenNameIsNeverReplaced) {
    const fs::path taken = m_target / "PLM1A.PAR";
    SettingsHome::WriteFile(taken, "[Work]\nDpi=999\n");
    Par("[Printer]\nParDirectory=" + m_target.string() + "\nDpi=200\n");

    const auto onlyTaken = [](unsigned attempt) -> std::optional<std::string> {
        if (attempt == 0) {
            return "PLM1A.PAR";
        }
        return std::nullopt;
    };
    const ForwardResult r = ForwardPrinterSection(m_par.string(), onlyTaken);
    EXPECT_EQ(r.outcome, ForwardOutcome::Failed);
    EXPECT_EQ(SettingsHome::ReadFile(taken), "[Work]\nDpi=999\n");
    EXPECT_EQ(Files(m_target).size(), 1u) << "the temporary file is deleted";
    ASSERT_EQ(m_log.log.size(), 1u);

    // With a further name the job is forwarded under it.
    const auto takenThenFree = [](unsigned attempt) -> std::optional<std::string> {
        return attempt == 0 ? "PLM1A.PAR" : "PLM1B.PAR";
    };
    const ForwardResult next = ForwardPrinterSection(m_par.string(), takenThenFree);
    ASSERT_EQ(next.outcome, ForwardOutcome::Forwarded);
    EXPECT_EQ(next.file, m_target / "PLM1B.PAR");
    EXPECT_EQ(SettingsHome::ReadFile(taken), "[Work]\nDpi=999\n");
    EXPECT_EQ(platform::GetProfileInt(next.file, "Work", "Dpi", 0), 200);
    // Readable as any new file of ours is (a peer may run as another user), not private.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(next.file).permissions()) & 0777, 0666 & ~mask);
}

}  // namespace
