#include "platform/Profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "TestFolder.h"

using namespace platform;

namespace {

// One file, written once with LF and once with CR LF line ends.
const char* const kSample[] = {
    "Orphan=before any section",
    "; a comment line",
    "[Defaults]",
    "Dpi=300",
    "dpi=600",
    "  Scale1 =  2.5  ",
    "Quoted=\"  spaced  \"",
    "Single='x'",
    "Mismatch=\"abc'",
    "Lone=\"",
    "Twice=\"\"a\"\"",
    "Empty=",
    "Blank=   ",
    "Int1= 12abc",
    "Int2=-7",
    "Int3=+15",
    "Int4=abc",
    "Int5=99999999999",
    "Int6=-99999999999",
    "Int7=- 5",
    "Eq=a=b",
    "NoEquals",
    "",
    "[ Other ]",
    "Dpi=72",
    "[defaults]",
    "Later=1",
    "Dpi=1200",
};

std::string Join(const char* eol) {
    std::string s;
    for (const char* line : kSample) {
        s += line;
        s += eol;
    }
    return s;
}

class ProfileRules : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        file_ = dir_ / "sample.ini";
        TestFolder::Write(file_, Join(GetParam()));
    }
    TestFolder dir_;
    std::filesystem::path file_;
};

TEST_P(ProfileRules, StringReads) {
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Defaults", "Dpi", "300"},            // first match wins over "dpi=600"
        {"DEFAULTS", "DPI", "300"},            // names ignore case
        {"defaults", "scale1", "2.5"},         // name and value trimmed
        {"Defaults", "Quoted", "  spaced  "},  // one pair of quotes, inside kept
        {"Defaults", "Single", "x"},
        {"Defaults", "Mismatch", "\"abc'"},  // quotes that do not pair stay
        {"Defaults", "Lone", "\""},
        {"Defaults", "Twice", "\"a\""},  // only one pair goes
        {"Defaults", "Empty", ""},       // present and empty: not the default
        {"Defaults", "Blank", ""},
        {"Defaults", "Eq", "a=b"},  // the value starts after the first "="
        {"Defaults", "Missing", "<def>"},
        {"Defaults", "NoEquals", "<def>"},
        {"Defaults", "Orphan", "<def>"},  // lines before the first section are nobody's
        {"Other", "Dpi", "72"},           // blanks inside the brackets
        {"Defaults", "Later", "1"},       // a repeated section is searched too
        {"Nowhere", "Dpi", "<def>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetProfileString(file_, c.section, c.key, "<def>"), c.expected)
            << "[" << c.section << "] " << c.key;
    }
}

TEST_P(ProfileRules, IntegerReads) {
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {"Dpi", 300},      {"Int1", 12},      {"Int2", -7},  {"Int3", 15},  {"Int4", 0},
        {"Int5", INT_MAX}, {"Int6", INT_MIN}, {"Int7", 0},   {"Empty", 55}, {"Blank", 55},
        {"Missing", 55},   {"Scale1", 2},     {"Quoted", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetProfileInt(file_, "defaults", c.key, 55), c.expected) << c.key;
    }
}

TEST_P(ProfileRules, PresenceAndListing) {
    EXPECT_TRUE(HasProfileKey(file_, "Defaults", "EMPTY"));
    EXPECT_FALSE(HasProfileKey(file_, "Defaults", "Missing"));
    EXPECT_FALSE(HasProfileKey(file_, "Defaults", "NoEquals"));

    std::vector<std::string> keys = GetProfileKeys(file_, "DEFAULTS");
    std::vector<std::string> expected = {
        "Dpi",  "Scale1", "Quoted", "Single", "Mismatch", "Lone", "Twice", "Empty", "Blank",
        "Int1", "Int2",   "Int3",   "Int4",   "Int5",     "Int6", "Int7",  "Eq",    "Later"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(GetProfileKeys(file_, "Other"), std::vector<std::string>{"Dpi"});
    EXPECT_TRUE(GetProfileKeys(file_, "Nowhere").empty());
    EXPECT_EQ(GetProfileSections(file_), (std::vector<std::string>{"Defaults", "Other"}));
}

TEST_P(ProfileRules, WriteKeepsEverythingElse) {
    const std::string eol = GetParam();
    ASSERT_TRUE(WriteProfileString(file_, "DEFAULTS", "DPI", "400"));
    std::string expected = Join(GetParam());
    expected.replace(expected.find("Dpi=300"), 7, "Dpi=400");
    EXPECT_EQ(TestFolder::Read(file_), expected);
    EXPECT_EQ(GetProfileInt(file_, "Defaults", "Dpi", 0), 400);

    // A new key goes to the end of the first section of that name, before the blank line.
    ASSERT_TRUE(WriteProfileString(file_, "defaults", "NewKey", " v "));
    std::string text = TestFolder::Read(file_);
    EXPECT_NE(text.find("NoEquals" + eol + "NewKey= v " + eol + eol + "[ Other ]"),
              std::string::npos);
    EXPECT_EQ(GetProfileString(file_, "Defaults", "newkey", ""), "v");

    // A new section is appended.
    ASSERT_TRUE(WriteProfileString(file_, "Split", "SplitWidth", "10"));
    text = TestFolder::Read(file_);
    const std::string tail = "Dpi=1200" + eol + eol + "[Split]" + eol + "SplitWidth=10" + eol;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find(eol == "\n" ? "\r" : "\n\n\n"), std::string::npos);
    EXPECT_EQ(GetProfileInt(file_, "split", "splitwidth", 0), 10);
}

TEST_P(ProfileRules, KeyDeletion) {
    ASSERT_TRUE(DeleteProfileKey(file_, "defaults", "DPI"));
    // Both lines of the key go, so no later duplicate answers.
    EXPECT_FALSE(HasProfileKey(file_, "Defaults", "Dpi"));
    EXPECT_EQ(GetProfileInt(file_, "Other", "Dpi", 0), 72);
    std::string expected = Join(GetParam());
    for (const char* gone : {"Dpi=300", "dpi=600", "Dpi=1200"}) {
        expected.erase(expected.find(std::string(gone) + GetParam()),
                       std::string(gone).size() + std::string(GetParam()).size());
    }
    EXPECT_EQ(TestFolder::Read(file_), expected);

    // Deleting what is not there changes nothing.
    EXPECT_TRUE(DeleteProfileKey(file_, "Defaults", "Missing"));
    EXPECT_EQ(TestFolder::Read(file_), expected);

    ASSERT_TRUE(DeleteProfileSection(file_, "OTHER"));
    EXPECT_FALSE(HasProfileKey(file_, "Other", "Dpi"));
    EXPECT_TRUE(HasProfileKey(file_, "Defaults", "Later"));
    EXPECT_NE(TestFolder::Read(file_).find("; a comment line"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ProfileRules, ::testing::Values("\n", "\r\n"),
                         [](const auto& info) {
                             return std::string(info.param) == "\n" ? "LF" : "CRLF";
                         });

TEST(Profile, NewFileAndMissingFile) {
    TestFolder dir;
    auto file = dir / "new.ini";
    EXPECT_EQ(GetProfileString(file, "A", "B", "def"), "def");
    EXPECT_EQ(GetProfileInt(file, "A", "B", -3), -3);
    EXPECT_TRUE(GetProfileKeys(file, "A").empty());
    EXPECT_FALSE(DeleteProfileKey(file, "A", "B"));

    ASSERT_TRUE(WriteProfileString(file, "Polling", "Interval", "10"));
    EXPECT_EQ(TestFolder::Read(file), "[Polling]\r\nInterval=10\r\n");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    // A folder that does not exist is a failure, not a crash or a created folder.
    EXPECT_FALSE(WriteProfileString(dir / "no/such/dir.ini", "A", "B", "C"));
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    // Names must not be empty.
    EXPECT_FALSE(WriteProfileString(file, "", "B", "C"));
    EXPECT_FALSE(WriteProfileString(file, "A", " ", "C"));
}

TEST(Profile, WriteCannotAddLinesOrMisnamedKeys) {
    TestFolder dir;
    auto file = dir / "safe.ini";
    ASSERT_TRUE(WriteProfileString(file, "Work", "InFile", "a.dwg\r\n[Printer]\nDpi=1"));
    EXPECT_EQ(GetProfileString(file, "Work", "InFile", ""), "a.dwg  [Printer] Dpi=1");
    EXPECT_FALSE(HasProfileKey(file, "Printer", "Dpi"));
    EXPECT_EQ(GetProfileSections(file), std::vector<std::string>{"Work"});
    for (const char* key : {"A=B", "A\nB", "[X]", ";note", "#note"}) {
        EXPECT_FALSE(WriteProfileString(file, "Work", key, "1")) << key;
    }
    for (const char* section : {"A]B", "A\nB"}) {
        EXPECT_FALSE(WriteProfileString(file, section, "Key", "1")) << section;
    }
    EXPECT_EQ(GetProfileKeys(file, "Work"), std::vector<std::string>{"InFile"});
}

TEST(Profile, NoPlainFile) {
    TestFolder dir;
    // A folder under the name: reads give the defaults, writes fail and change nothing.
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_EQ(GetProfileString(dir / "folder.ini", "A", "B", "def"), "def");
    EXPECT_FALSE(WriteProfileString(dir / "folder.ini", "A", "B", "C"));
    EXPECT_FALSE(DeleteProfileKey(dir / "folder.ini", "A", "B"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
    // A device never ends; it is not read.
    EXPECT_EQ(GetProfileInt("/dev/zero", "A", "B", 4), 4);
    EXPECT_TRUE(GetProfileKeys("/dev/zero", "A").empty());
}

TEST(Profile, FileWithoutFinalLineEndAndWithBom) {
    TestFolder dir;
    auto file = dir / "odd.ini";
    TestFolder::Write(file, "\xEF\xBB\xBF[A]\nX=1");
    EXPECT_EQ(GetProfileInt(file, "a", "x", 0), 1);
    ASSERT_TRUE(WriteProfileString(file, "A", "Y", "2"));
    EXPECT_EQ(TestFolder::Read(file), "\xEF\xBB\xBF[A]\nX=1\nY=2\n");
}

TEST(Profile, WriteKeepsPermissions) {
    TestFolder dir;
    auto file = dir / "perm.ini";
    TestFolder::Write(file, "[A]\nX=1\n");
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    ASSERT_TRUE(WriteProfileString(file, "A", "X", "2"));
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    // A new file gets the rights the umask leaves.
    const mode_t oldMask = ::umask(027);
    ASSERT_TRUE(WriteProfileString(dir / "new.ini", "A", "X", "1"));
    ::umask(oldMask);
    EXPECT_EQ(std::filesystem::status(dir / "new.ini").permissions(), std::filesystem::perms(0640));
    // A file we may not write is not written.
    if (::geteuid() != 0) {
        std::filesystem::permissions(file, std::filesystem::perms(0440));
        EXPECT_FALSE(WriteProfileString(file, "A", "X", "3"));
        EXPECT_EQ(GetProfileInt(file, "A", "X", 0), 2);
    }
}

// A value that is already there is not written again: the file keeps its inode (a write
// replaces the file), so saving unchanged settings costs no writes.
TEST(Profile, UnchangedValueLeavesTheFileAlone) {
    TestFolder dir;
    auto file = dir / "same.ini";
    TestFolder::Write(file, "[A]\nX = 1\nY=two\n");
    const auto inode = [&]() {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    ASSERT_TRUE(WriteProfileString(file, "A", "Y", "two"));
    ASSERT_TRUE(WriteProfileString(file, "a", "y", "two"));
    EXPECT_EQ(inode(), before);
    // The same value spelt differently around the "=" is rewritten in the writer's form.
    ASSERT_TRUE(WriteProfileString(file, "A", "X", "1"));
    EXPECT_EQ(TestFolder::Read(file), "[A]\nX =1\nY=two\n");
    ASSERT_TRUE(WriteProfileString(file, "A", "Y", "three"));
    EXPECT_EQ(GetProfileString(file, "A", "Y", ""), "three");
}

TEST(Profile, ApplicationProfilePath) {
    std::string oldXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    bool hadXdg = getenv("XDG_CONFIG_HOME") != nullptr;
    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    EXPECT_EQ(ApplicationProfilePath(), "/x/config/plotmill/plotmill.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    std::filesystem::path fallback = ApplicationProfilePath();
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ApplicationProfilePath(), fallback);
    EXPECT_EQ(fallback.filename(), "plotmill.ini");
    EXPECT_EQ(fallback.parent_path().parent_path().filename(), ".config");
    if (hadXdg) {
        setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    }
}

TEST(ProfileNumbers, IntegerRule) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"", 9},
                 {"   ", 9},
                 {" 12abc", 12},
                 {"-0", 0},
                 {"+", 0},
                 {"x1", 0},
                 {"007", 7},
                 {"2147483647", INT_MAX},
                 {"2147483648", INT_MAX},
                 {"-2147483648", INT_MIN},
                 {"1.9", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseProfileInt(c.text, 9), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(FormatIniInt(-42), "-42");
}

TEST(ProfileNumbers, RealRule) {
    EXPECT_EQ(FormatIniReal(1.0), "1.000000");
    EXPECT_EQ(FormatIniReal(-2.5), "-2.500000");
    EXPECT_EQ(FormatIniReal(0.1234567), "0.123457");
    EXPECT_EQ(FormatIniReal(25400.0), "25400.000000");
    struct Case {
        const char* text;
        double expected;
    } cases[] = {{"2.5", 2.5}, {"  -1.25mm", -1.25}, {"abc", 0.0},    {"", 0.0},
                 {"1,5", 1.0}, {"+.5", 0.5},         {"1e3", 1000.0}, {"\t7", 7.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseIniReal(c.text), c.expected) << '"' << c.text << '"';
    }
}

}  // namespace
