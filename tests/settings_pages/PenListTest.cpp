#include "server/PenListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PenColorTable.h"
#include "platform/Profile.h"
#include "tests/server_settings/SettingsHome.h"

namespace {

using Table = PenListModel::Table;

std::vector<std::string> RowTexts(const PenListModel& m, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(m.RowText(i));
    }
    return out;
}

TEST(PenList, WithoutAProfileTheDefaultTableIsShown) {
    SettingsHome home;
    PenListModel m;
    m.Load(platform::ApplicationProfilePath());
    EXPECT_EQ(RowTexts(m, 8),
              (std::vector<std::string>{"0.13 mm", "0.20 mm", "0.35 mm", "0.50 mm", "0.70 mm",
                                        "0.18 mm", "1.20 mm", "0.20 mm"}));
    EXPECT_EQ(m.RowText(254), "0.20 mm");
}

TEST(PenList, InPlaceEdits) {
    struct Case {
        const char* typed;
        bool taken;
        int width;
        const char* row;
    } cases[] = {
        {"0.357", true, 35, "0.36 mm"},
        {"4.99", true, 499, "4.99 mm"},
        {"0.29", true, 29, "0.29 mm"},
        {"1.5 mm", true, 150, "1.50 mm"},
        {"0.001", true, 0, "0.00 mm"},
        {"4.9999999999", true, 499, "5.00 mm"},
        {"5", false, 0, ""},
        {"0", false, 0, ""},
        {"-1", false, 0, ""},
        {"abc", false, 0, ""},
        {"", false, 0, ""},
        {"nan", false, 0, ""},
    };
    for (const Case& c : cases) {
        PenListModel m;
        std::string row = "unchanged";
        EXPECT_EQ(m.EditWidth(3, c.typed, &row), c.taken) << c.typed;
        EXPECT_EQ(m.widths[3], c.taken ? c.width : 50) << c.typed;
        EXPECT_EQ(row, c.taken ? std::string(c.row) : "unchanged") << c.typed;
    }
}

TEST(PenList, SaveWritesUpToTheLastChange) {
    Table all20;
    all20.fill(20);
    EXPECT_EQ(PenListModel::PenFileText(all20), "20\n");
    Table last = all20;
    last[254] = 35;
    const std::string text = PenListModel::PenFileText(last);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 255);
    EXPECT_EQ(text.substr(text.size() - 6), "20\n35\n");
    const std::string defaults = PenListModel::PenFileText(PenListModel::DefaultTable());
    EXPECT_EQ(defaults, "13\n20\n35\n50\n70\n18\n120\n20\n");
}

TEST(PenList, OpenFillsTheRestWithTheLastWidth) {
    SettingsHome home;
    struct Case {
        const char* text;
        std::vector<int> first;  // pens 1..n
        int rest;                // pens n+1..255
    } cases[] = {
        {"10\n20\n30\n", {10, 20, 30}, 30},
        {"10\r\n20\r\n30", {10, 20, 30}, 30},
        {"  7 mm\nabc\n600\n-4\n", {7, 0, 600, -4}, -4},  // taken as they stand
        {"", {13, 20, 35, 50, 70, 18, 120}, 20},          // no line: nothing changes
    };
    for (const Case& c : cases) {
        const auto file = home.Root() / "pens.pen";
        SettingsHome::WriteFile(file, c.text);
        PenListModel m;
        ASSERT_TRUE(m.OpenPenFile(file)) << c.text;
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(m.widths[i], c.first[i]) << c.text << " pen " << i + 1;
        }
        for (std::size_t i = c.first.size(); i < 255; ++i) {
            ASSERT_EQ(m.widths[i], c.rest) << c.text << " pen " << i + 1;
        }
    }
    PenListModel m;
    m.widths[0] = 99;
    EXPECT_FALSE(m.OpenPenFile(home.Root() / "missing.pen"));
    EXPECT_EQ(m.widths[0], 99);
    EXPECT_FALSE(m.SavePenFile(home.Root() / "no such folder" / "x.pen"));
}

TEST(PenList, SaveAndOpenAgainGiveTheSameTable) {
    SettingsHome home;
    PenListModel m;
    for (int i = 0; i < 255; ++i) {
        m.widths[i] = (i * 37) % 499 + 1;
    }
    m.widths[254] = m.widths[253];
    const auto file = home.Root() / "round.pen";
    ASSERT_TRUE(m.SavePenFile(file));
    PenListModel back;
    ASSERT_TRUE(back.OpenPenFile(file));
    EXPECT_EQ(back.widths, m.widths);
}

TEST(PenList, TheProfileKeepsEveryWidth) {
    SettingsHome home;
    const auto profile = platform::ApplicationProfilePath();
    PenListModel m;
    for (int i = 0; i < 255; ++i) {
        m.widths[i] = i;  // 0..254: two digits each
    }
    m.Save(profile);
    const std::string a = platform::GetProfileString(profile, "ProgramDefault", "PenlistA", "");
    const std::string b = platform::GetProfileString(profile, "ProgramDefault", "PenlistB", "");
    ASSERT_EQ(a.size(), 254u);
    ASSERT_EQ(b.size(), 256u);
    EXPECT_EQ(a.substr(0, 8), "00010203");
    EXPECT_EQ(a.substr(252), "7e");
    EXPECT_EQ(b.substr(0, 4), "7f80");
    EXPECT_EQ(b.substr(254), "fe");
    EXPECT_FALSE(platform::HasProfileKey(profile, "ProgramDefault", "PenlistWide"));
    PenListModel back;
    back.Load(profile);
    EXPECT_EQ(back.widths, m.widths);

    // Widths the two digits cannot hold come back too, and drop out again when gone.
    m.widths[6] = 300;
    m.widths[200] = 499;
    m.widths[10] = -5;
    m.Save(profile);
    EXPECT_EQ(platform::GetProfileString(profile, "ProgramDefault", "PenlistWide", ""),
              "7:300,11:-5,201:499");
    back.Load(profile);
    EXPECT_EQ(back.widths, m.widths);
    m.widths[6] = 255;
    m.widths[200] = 20;
    m.widths[10] = 0;
    m.Save(profile);
    EXPECT_FALSE(platform::HasProfileKey(profile, "ProgramDefault", "PenlistWide"));
    back.Load(profile);
    EXPECT_EQ(back.widths, m.widths);
}

TEST(PenList, ProfileTexts) {
    const Table def = PenListModel::DefaultTable();
    std::string a(254, '0');
    a.replace(0, 6, "0dFF7f");
    // Pens 1..3 from the digits (either case), the rest of A as written.
    Table t = PenListModel::TableFromProfileTexts(a, "", "");
    EXPECT_EQ(t[0], 13);
    EXPECT_EQ(t[1], 255);
    EXPECT_EQ(t[2], 127);
    EXPECT_EQ(t[126], 0);
    EXPECT_EQ(t[127], 20);  // no PenlistB: 0.20 mm
    // A short text: the pens it does not reach keep their default widths; one digit reads
    // as itself; a character that is no digit ends the number.
    t = PenListModel::TableFromProfileTexts("1e2", "5x", "");
    EXPECT_EQ(t[0], 30);
    EXPECT_EQ(t[1], 2);
    EXPECT_EQ(t[2], def[2]);
    EXPECT_EQ(t[126], def[126]);
    EXPECT_EQ(t[127], 5);
    EXPECT_EQ(t[128], 20);
    // No PenlistA: the default table, whatever the other keys hold.
    EXPECT_EQ(PenListModel::TableFromProfileTexts("", "ffff", "1:400"), def);
    // A wide width is taken only where the two digits still stand for it.
    a = PenListModel::ProfileTextsOf(def).keyA;
    a.replace(2, 2, "ff");
    t = PenListModel::TableFromProfileTexts(a, "", "2:400,3:400,0:400,256:400,x:1,4:");
    EXPECT_EQ(t[1], 400);
    EXPECT_EQ(t[2], def[2]);
}

TEST(PenList, ColumnsAndSwatches) {
    EXPECT_EQ(PenListModel::FirstColumnWidth(300), 198);
    EXPECT_EQ(PenListModel::SecondColumnWidth(300), 86);
    EXPECT_EQ(PenListModel::FirstColumnWidth(301), 198);
    EXPECT_EQ(PenListModel::SecondColumnWidth(301), 86);
    for (int pen : {1, 5, 30, 255}) {
        const PenListModel::Swatch s = PenListModel::SwatchOf(pen);
        const auto at = [&](int x, int y) { return s[static_cast<std::size_t>(y * 16 + x)]; };
        EXPECT_TRUE(at(8, 8).opaque);
        EXPECT_EQ(at(8, 8).color, PenColorTable()[pen]) << pen;
        EXPECT_FALSE(at(0, 0).opaque);
        EXPECT_FALSE(at(15, 15).opaque);
        EXPECT_TRUE(at(8, 1).opaque);
        EXPECT_EQ(at(8, 1).color, PenColor{}) << "outline";
    }
}

}  // namespace
