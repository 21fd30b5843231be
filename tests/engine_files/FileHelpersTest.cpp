#include "engine/FileHelpers.h"

#include "platform/TempFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../platform/GeneratedLocale.h"
#include "../platform/TestFolder.h"

namespace {

TEST(FileHelpers, ProgramFilePath) {
    const char* old = getenv("PLOTMILL_HOME");
    std::string saved = old != nullptr ? old : "";
    setenv("PLOTMILL_HOME", "/srv/plotmill", 1);
    EXPECT_EQ(GetProgramFilePath("Plotmill.ini"), "/srv/plotmill/Plotmill.ini");
    setenv("PLOTMILL_HOME", "/srv/plotmill/", 1);
    EXPECT_EQ(GetProgramFilePath("PLOTMILL.LOG"), "/srv/plotmill/PLOTMILL.LOG");
    unsetenv("PLOTMILL_HOME");
    std::string beside = GetProgramFilePath("engine_files_tests");
    EXPECT_TRUE(std::filesystem::exists(beside)) << beside;
    EXPECT_EQ(GetProgramFilePath(""), std::filesystem::path(beside).parent_path().string() + "/");
    if (old != nullptr) {
        setenv("PLOTMILL_HOME", saved.c_str(), 1);
    }
}

TEST(FileHelpers, MakeTempFileName) {
    TestFolder dir;
    const char* old = getenv("TMPDIR");
    std::string saved = old != nullptr ? old : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    std::string a = MakeTempFileName();
    std::string b = MakeTempFileName();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    std::filesystem::path pa(a);
    EXPECT_EQ(pa.parent_path(), platform::WorkFolder());
    EXPECT_EQ(pa.parent_path().parent_path(), dir.path());
    EXPECT_EQ(pa.filename().string().rfind("PLM", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(pa));
    EXPECT_EQ(std::filesystem::file_size(pa), 0u);
    if (old != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST(FileHelpers, VolumeQuestions) {
    TestFolder dir;
    // The temp folder is a local disk with long names; a path that does not exist yet is
    // answered for its nearest existing folder.
    for (std::string p : {dir.path().string(), (dir / "not/yet/there.dwg").string(),
                          std::string("relative/name.dwg"), std::string(""),
                          dir.path().string() + "\\sub\\x.dwg"}) {
        EXPECT_TRUE(HasLongFileNames(p)) << p;
        EXPECT_FALSE(IsRemoteOrCdDrive(p)) << p;
    }
    // /proc answers for itself (a local, long-name file system).
    EXPECT_FALSE(IsRemoteOrCdDrive("/proc/self"));
}

TEST(FileHelpers, LocaleNumber) {
    EXPECT_EQ(FormatLocaleNumberIn("C", 1234.5), "1234.50");
    EXPECT_EQ(FormatLocaleNumberIn("C", 0.0), "0.00");
    EXPECT_EQ(FormatLocaleNumberIn("C", 0.125), "0.13");   // "%f" text rounded half up
    EXPECT_EQ(FormatLocaleNumberIn("C", 9.995), "10.00");  // "9.995000" carries over
    EXPECT_EQ(FormatLocaleNumberIn("C", -2.5), "-2.50");
    EXPECT_EQ(FormatLocaleNumberIn("C", -0.001), "0.00");
    EXPECT_EQ(FormatLocaleNumberIn("no_SUCH.locale", 1.0), "1.00");
    EXPECT_FALSE(FormatLocaleNumber(1.0).empty());
}

TEST(FileHelpers, LocaleNumberInUserLocales) {
    GeneratedLocales locales;
    std::string english = locales.Make("plm_EN", '.', ',');
    std::string german = locales.Make("plm_DE", ',', '.');
    if (english.empty() || german.empty()) {
        GTEST_SKIP() << "localedef cannot make the test locales";
    }
    auto Fmt = [](const char* name, double v) {
        return GeneratedLocales::Quiet(
            [&] { return name ? FormatLocaleNumberIn(name, v) : FormatLocaleNumber(v); });
    };
    EXPECT_EQ(Fmt(english.c_str(), 1234.5), "1,234.50");
    EXPECT_EQ(Fmt(english.c_str(), -1234567.891), "-1,234,567.89");
    EXPECT_EQ(Fmt(english.c_str(), 999.999), "1,000.00");
    EXPECT_EQ(Fmt(german.c_str(), 1234.5), "1.234,50");

    // The user's locale comes from the environment; the process locale stays as it was.
    const char* old = getenv("LC_ALL");
    std::string saved = old != nullptr ? old : "";
    setenv("LC_ALL", german.c_str(), 1);
    EXPECT_EQ(Fmt(nullptr, 25.4), "25,40");
    if (old != nullptr) {
        setenv("LC_ALL", saved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    char buf[16];
    snprintf(buf, sizeof buf, "%.1f", 2.5);
    EXPECT_STREQ(buf, "2.5");
}

}  // namespace
