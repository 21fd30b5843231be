// Reads of a profile file that was read before: whatever changed the file in between (this
// layer, another program, a rename over it, a clock put back), the next read sees it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "platform/Profile.h"

using namespace platform;

namespace {

const std::string kBefore = "[Work]\r\nInFile=one.plt\r\nDpi=300\r\n";

struct Change {
    const char* name;
    std::function<void(const std::filesystem::path&)> apply;
    const char* inFile;  // afterwards ("<none>": missing)
    int dpi;             // afterwards (-1: missing)
};

// Times of the file as they were, put back after a change that keeps the size.
void RestoreTimes(const std::filesystem::path& file, const struct stat& old) {
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

const Change kChanges[] = {
    {"same size, rewritten in place",
     [](const std::filesystem::path& f) {
         TestFolder::Write(f, "[Work]\r\nInFile=two.plt\r\nDpi=600\r\n");
     },
     "two.plt", 600},
    {"same size and inode, modification time put back",
     [](const std::filesystem::path& f) {
         struct stat old {};
         ASSERT_EQ(::stat(f.c_str(), &old), 0);
         TestFolder::Write(f, "[Work]\r\nInFile=six.plt\r\nDpi=900\r\n");
         RestoreTimes(f, old);
     },
     "six.plt", 900},
    {"replaced by a rename",
     [](const std::filesystem::path& f) {
         auto other = f.parent_path() / "other.par";
         TestFolder::Write(other, "[work]\nINFILE=\"ten.plt\"\n");
         std::filesystem::rename(other, f);
     },
     "ten.plt", -1},
    {"grown",
     [](const std::filesystem::path& f) { TestFolder::Write(f, "[Other]\nDpi=1\n" + kBefore); },
     "one.plt", 300},
    {"emptied", [](const std::filesystem::path& f) { TestFolder::Write(f, ""); }, "<none>", -1},
    {"removed", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, "<none>", -1},
    {"written through this layer",
     [](const std::filesystem::path& f) {
         ASSERT_TRUE(WriteProfileString(f, "WORK", "dpi", "72"));
     },
     "one.plt", 72},
    {"key deleted through this layer",
     [](const std::filesystem::path& f) { ASSERT_TRUE(DeleteProfileKey(f, "Work", "InFile")); },
     "<none>", 300},
    {"section deleted through this layer",
     [](const std::filesystem::path& f) { ASSERT_TRUE(DeleteProfileSection(f, "Work")); }, "<none>",
     -1},
    {"written through a link to it",
     [](const std::filesystem::path& f) {
         auto link = f.parent_path() / "link.par";
         std::filesystem::create_symlink(f.filename(), link);
         ASSERT_TRUE(WriteProfileString(link, "Work", "InFile", "via.plt"));
     },
     "via.plt", 300},
};

TEST(ProfileChange, SeenByTheNextRead) {
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        TestFolder dir;
        const auto file = dir / "JOB.PAR";
        TestFolder::Write(file, kBefore);
        // Every kind of read, so each has its parse of the old file.
        EXPECT_EQ(GetProfileString(file, "Work", "InFile", "<none>"), "one.plt");
        EXPECT_EQ(GetProfileInt(file, "Work", "Dpi", -1), 300);
        EXPECT_TRUE(HasProfileKey(file, "Work", "InFile"));
        EXPECT_EQ(GetProfileKeys(file, "Work").size(), 2u);

        c.apply(file);

        EXPECT_EQ(GetProfileString(file, "Work", "InFile", "<none>"), c.inFile);
        EXPECT_EQ(GetProfileInt(file, "Work", "Dpi", -1), c.dpi);
        EXPECT_EQ(HasProfileKey(file, "Work", "InFile"), std::string(c.inFile) != "<none>");
        const auto keys = GetProfileKeys(file, "Work");
        EXPECT_EQ(keys.size(),
                  (std::string(c.inFile) != "<none>" ? 1u : 0u) + (c.dpi != -1 ? 1u : 0u));
    }
}

// Two spellings of one file: a write through one is seen through the other.
TEST(ProfileChange, SeenUnderAnotherSpellingOfThePath) {
    TestFolder dir;
    const auto file = dir / "Plotmill.ini";
    const auto other = dir.path() / "." / "Plotmill.ini";
    TestFolder::Write(file, "[Polling]\nInterval=5\n");
    EXPECT_EQ(GetProfileInt(other, "Polling", "Interval", 0), 5);
    EXPECT_EQ(GetProfileInt(file, "Polling", "Interval", 0), 5);
    ASSERT_TRUE(WriteProfileString(file, "Polling", "Interval", "7"));
    EXPECT_EQ(GetProfileInt(other, "Polling", "Interval", 0), 7);
    ASSERT_TRUE(WriteProfileString(other, "Polling", "Interval", "9"));
    EXPECT_EQ(GetProfileInt(file, "Polling", "Interval", 0), 9);
}

// A large section read key by key and listed: every key answers with its own value, the
// first of two spellings wins, and a repeated section is searched as well.
TEST(ProfileChange, LargeSectionReadKeyByKey) {
    TestFolder dir;
    const auto file = dir / "LARGE.PAR";
    constexpr int kKeys = 3000;
    std::string text = "[Work]\n";
    for (int k = 1; k <= kKeys; ++k) {
        text += "InFile" + std::to_string(k) + "=sheet" + std::to_string(k) + ".plt\n";
    }
    text += "INFILE7=shadowed\n[Other]\nInFile1=other\n[WORK]\nLate=yes\n";
    TestFolder::Write(file, text);
    for (int k = 1; k <= kKeys; ++k) {
        ASSERT_EQ(GetProfileString(file, "work", "infile" + std::to_string(k), ""),
                  "sheet" + std::to_string(k) + ".plt");
    }
    EXPECT_EQ(GetProfileString(file, "Work", "Late", ""), "yes");
    EXPECT_EQ(GetProfileString(file, "Work", "InFile" + std::to_string(kKeys + 1), "<none>"),
              "<none>");
    EXPECT_EQ(GetProfileKeys(file, "Work").size(), static_cast<std::size_t>(kKeys + 1));
    // Names that hold a line break are on no line.
    EXPECT_EQ(GetProfileString(file, "Work\nInFile1", "", "<none>"), "<none>");
    EXPECT_EQ(GetProfileString(file, "Work", "InFile1\n", "<none>"), "<none>");
}

}  // namespace
