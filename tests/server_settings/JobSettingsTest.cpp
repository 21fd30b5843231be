#include "server/JobSettings.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <utility>
#include <vector>

#include "platform/Profile.h"
#include "tests/server_settings/JobSettingsSamples.h"
#include "tests/server_settings/SettingsHome.h"

namespace {

TEST(JobSettingsIni, EveryKeySurvivesSaveAndLoad) {
    SettingsHome home;
    CJobSettings saved;
    SetAllDistinct(saved);
    // The test itself: every key must differ from what a load of an empty file gives,
    // else a key that is never read would go unnoticed. JoinPDF is always 1.
    CJobSettings fresh;
    fresh.LoadDefaults();
    const KeyValues distinct = Visit(saved);
    const KeyValues defaults = Visit(fresh);
    ASSERT_EQ(distinct.size(), defaults.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (distinct[i].first != "Defaults/JoinPDF") {
            EXPECT_NE(distinct[i].second, defaults[i].second) << distinct[i].first;
        }
    }

    EXPECT_EQ(saved.SaveDefaults(), 1);
    ASSERT_TRUE(std::filesystem::exists(home.Ini()));
    CJobSettings loaded;
    loaded.InFiles = {"stale.dwg"};
    EXPECT_EQ(loaded.LoadDefaults(), 1);
    EXPECT_EQ(Visit(loaded), distinct);
    EXPECT_TRUE(loaded.InFiles.empty());
    // A few members checked directly as well.
    EXPECT_EQ(loaded.Dpi, 406);
    EXPECT_DOUBLE_EQ(loaded.Scale2, 40.125);
    EXPECT_DOUBLE_EQ(loaded.HpglScale1, 0.001);
    EXPECT_EQ(loaded.OutDir, "/srv/out dir/");
    EXPECT_EQ(loaded.ScaleRules[5].ScaleVar, 69);
    EXPECT_EQ(loaded.ScaleRules[2].CondValb, 35);
    EXPECT_EQ(loaded.PenRules[3].PCondVarb, -46);
    EXPECT_EQ(loaded.PenRules[5].PenFile, "rule6.pen");
    EXPECT_EQ(loaded.SplitLongFilenames, 0);
    EXPECT_EQ(loaded.SplitOverlap, 20);
}

TEST(JobSettingsIni, WritesEveryKeyInItsSectionAndOrder) {
    SettingsHome home;
    CJobSettings s;
    s.SaveDefaults();
    const std::vector<std::string> defaults = {"Dpi",
                                               "Format",
                                               "Rotate",
                                               "Scale1",
                                               "Scale2",
                                               "DwgScale",
                                               "DwgEnlarge",
                                               "DwgPen",
                                               "OverWrite",
                                               "OutDir",
                                               "ShxDir",
                                               "Ext",
                                               "PenFile",
                                               "MaxWidth",
                                               "MaxHeight",
                                               "DWGView",
                                               "UseUserI1",
                                               "IsHPGL",
                                               "RasterInput",
                                               "JoinPDF",
                                               "SleepPDF",
                                               "CalcompSpecial",
                                               "CalcompScale1",
                                               "CalcompScale2",
                                               "CalcompPenFile",
                                               "DwgSpecial",
                                               "DwgScale1",
                                               "DwgScale2",
                                               "DwgPenFile",
                                               "IgnoreConstantWidth",
                                               "NoAttr",
                                               "HpglSpecial",
                                               "HpglScale1",
                                               "HpglScale2",
                                               "HpglPenFile"};
    EXPECT_EQ(platform::GetProfileKeys(home.Ini(), "Defaults"), defaults);

    const std::vector<std::string> scale = platform::GetProfileKeys(home.Ini(), "DWGScale");
    ASSERT_EQ(scale.size(), 54u);
    EXPECT_EQ(
        std::vector<std::string>(scale.begin(), scale.begin() + 9),
        (std::vector<std::string>{"CondExp1", "CondVal1", "CondVar1", "CondExp1b", "CondVal1b",
                                  "CondVar1b", "ScaleExp1", "ScaleVal1", "ScaleVar1"}));
    EXPECT_EQ(scale.back(), "ScaleVar6");
    const std::vector<std::string> pens = platform::GetProfileKeys(home.Ini(), "DWGPens");
    ASSERT_EQ(pens.size(), 42u);
    EXPECT_EQ(std::vector<std::string>(pens.begin(), pens.begin() + 7),
              (std::vector<std::string>{"PCondExp1", "PCondVal1", "PCondVar1", "PCondExp1b",
                                        "PCondVal1b", "PCondVar1b", "PenFile1"}));
    EXPECT_EQ(pens.back(), "PenFile6");
    EXPECT_EQ(platform::GetProfileKeys(home.Ini(), "Split"),
              (std::vector<std::string>{"Active", "LongFilenames", "Height", "Width", "Overlap"}));

    // Reals with six decimals, whatever the value.
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Defaults", "Scale1", ""), "1.000000");
}

TEST(JobSettingsIni, ReadDefaultsWithoutAnyFile) {
    SettingsHome home;
    CJobSettings s;
    s.OverWrite = 0;
    s.Ext = "";
    s.LoadDefaults();
    EXPECT_EQ(s.Dpi, 300);
    EXPECT_EQ(s.Format, 18);
    EXPECT_EQ(s.OverWrite, 1);  // unlike the constructor value
    EXPECT_EQ(s.OutDir, home.Home().string() + "/");
    EXPECT_EQ(s.Ext, "OUT");
    EXPECT_DOUBLE_EQ(s.Scale1, 1.0);
    EXPECT_EQ(s.SleepPDF, 1000);
    EXPECT_EQ(s.SplitLongFilenames, 1);
    EXPECT_EQ(s.SplitWidth, 1500);
    for (const ScaleRule& r : s.ScaleRules) {
        // Both conditions compare the constant 1 with 1.
        EXPECT_EQ(r.CondVar, 0);
        EXPECT_EQ(r.CondVal, 1);
        EXPECT_EQ(r.CondExp, 0);
        EXPECT_EQ(r.CondValb, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(home.Ini())) << "reading creates nothing";
}

TEST(JobSettingsIni, FallbacksOfTheSpecialValues) {
    SettingsHome home;
    SettingsHome::WriteFile(home.Ini(),
                            "[Defaults]\r\n"
                            "Scale1=2.5\r\n"
                            "Scale2= 40 \r\n"
                            "PenFile=main.pen\r\n"
                            "CalcompScale1=\r\n"  // empty: Scale1
                            "DwgScale1=0\r\n"     // a value: no fall-back
                            "HpglScale2=abc\r\n"  // not a number: 0.0
                            "DwgPenFile=dwg.pen\r\n"
                            "HpglPenFile=\r\n"
                            "OutDir=\r\n"
                            "JoinPDF=7\r\n"
                            "[DWGPens]\r\n"
                            "PenFile1=\r\n");
    CJobSettings s;
    s.LoadDefaults();
    EXPECT_DOUBLE_EQ(s.CalcompScale1, 2.5);
    EXPECT_DOUBLE_EQ(s.CalcompScale2, 40.0);  // missing: Scale2
    EXPECT_DOUBLE_EQ(s.DwgScale1, 0.0);
    EXPECT_DOUBLE_EQ(s.DwgScale2, 40.0);
    EXPECT_DOUBLE_EQ(s.HpglScale1, 2.5);
    EXPECT_DOUBLE_EQ(s.HpglScale2, 0.0);
    EXPECT_EQ(s.CalcompPenFile, "main.pen");
    EXPECT_EQ(s.DwgPenFile, "dwg.pen");
    EXPECT_EQ(s.HpglPenFile, "main.pen");
    EXPECT_EQ(s.PenRules[0].PenFile, "") << "rule pen files have no fall-back";
    EXPECT_EQ(s.OutDir, "") << "present but empty is an empty folder";
    EXPECT_EQ(s.OverWrite, 1) << "missing reads 1";
    EXPECT_EQ(s.JoinPDF, 1);
}

TEST(JobSettingsIni, RealsKeepSixDecimals) {
    SettingsHome home;
    CJobSettings s;
    s.Scale1 = 1.5;
    s.Scale2 = 0.0000001;
    s.SaveDefaults();
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Defaults", "Scale1", ""), "1.500000");
    CJobSettings loaded;
    loaded.LoadDefaults();
    EXPECT_DOUBLE_EQ(loaded.Scale1, 1.5);
    EXPECT_EQ(loaded.Scale2, 0.0);
}

// A GUI toolkit may install a locale with a decimal comma; the file keeps ".".
TEST(JobSettingsIni, RealsIgnoreACommaLocale) {
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    SettingsHome home;
    const std::locale old =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    CJobSettings s;
    s.Scale1 = 2.25;
    s.HpglScale2 = 0.5;
    s.SaveDefaults();
    CJobSettings loaded;
    loaded.LoadDefaults();
    std::locale::global(old);
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Defaults", "Scale1", ""), "2.250000");
    EXPECT_DOUBLE_EQ(loaded.Scale1, 2.25);
    EXPECT_DOUBLE_EQ(loaded.HpglScale2, 0.5);
}

TEST(JobSettingsIni, ReadsComeFromTheApplicationProfileUntilTheFileExists) {
    SettingsHome home;
    SettingsHome::WriteFile(platform::ApplicationProfilePath(),
                            "[Defaults]\nDpi=400\nOutDir=/profile/out/\n[Polling]\nInterval=9\n");
    CJobSettings s;
    EXPECT_EQ(s.ReadIniInt("Polling", "Interval", 5), 9);
    s.LoadDefaults();
    EXPECT_EQ(s.Dpi, 400);
    EXPECT_EQ(s.OutDir, "/profile/out/");
    EXPECT_EQ(s.ReadIniString("Polling", "Missing", "def"), "def");

    // The first write creates Plotmill.ini; from then on reads use it alone.
    EXPECT_TRUE(s.WriteIniInt("Polling", "Interval", 12));
    EXPECT_TRUE(std::filesystem::exists(home.Ini()));
    EXPECT_EQ(s.IniPath, home.Ini().string());
    EXPECT_EQ(s.ReadIniInt("Polling", "Interval", 5), 12);
    s.LoadDefaults();
    EXPECT_EQ(s.Dpi, 300);
    EXPECT_EQ(s.OutDir, home.Home().string() + "/");
    // The application profile is never written.
    EXPECT_EQ(platform::GetProfileInt(platform::ApplicationProfilePath(), "Polling", "Interval", 0),
              9);
}

TEST(JobSettingsIni, StringHelpersTrimAndCut) {
    SettingsHome home;
    const std::string longValue(5000, 'x');
    SettingsHome::WriteFile(home.Ini(), "[Polling]\nDir = \"/in dir/\" \nLong=" + longValue +
                                            "\nEmpty=\nNumber= 12abc\n");
    CJobSettings s;
    EXPECT_EQ(s.ReadIniString("polling", "DIR"), "/in dir/");
    EXPECT_EQ(s.ReadIniString("Polling", "Long").size(), 4095u);
    EXPECT_EQ(s.ReadIniString("Polling", "Empty", "def"), "");
    EXPECT_EQ(s.ReadIniInt("Polling", "Empty", 7), 7);
    EXPECT_EQ(s.ReadIniInt("Polling", "Number", 7), 12);
    EXPECT_TRUE(s.WriteIniString("Polling", "Dir", "/new/"));
    EXPECT_EQ(s.ReadIniString("Polling", "Dir"), "/new/");
}

TEST(JobSettings, CopyLeavesWindowHeaderTextsAndIniPath) {
    CJobSettings from;
    SetAllDistinct(from);
    from.Width = 800;
    from.Height = 600;
    from.InFiles = {"a.dwg", "b.dwg"};
    from.LayerList.Add("+WALL");
    from.AppendFile = "all.pdf";
    from.EraseFile = "done.flag";
    from.JoinPDF = 3;
    from.X1 = 1;
    from.Y1 = 2;
    from.X2 = 3;
    from.Y2 = 4;
    from.SrcDocTexts.Add("src", 0);
    from.NotesTexts.Add("note", 5);
    from.IniPath = "/from/Plotmill.ini";

    CJobSettings to;
    to.X1 = 9;
    to.IniPath = "/to/Plotmill.ini";
    to.Copy(from);
    EXPECT_EQ(Visit(to), Visit(from));
    EXPECT_EQ(to.Width, 800);
    EXPECT_EQ(to.Height, 600);
    EXPECT_EQ(to.InFiles, from.InFiles);
    EXPECT_EQ(to.LayerList.Match("WALL"), 2);
    EXPECT_EQ(to.AppendFile, "all.pdf");
    EXPECT_EQ(to.EraseFile, "done.flag");
    EXPECT_EQ(to.JoinPDF, 3);
    EXPECT_EQ(to.X1, 9);
    EXPECT_EQ(to.Y1, 0);
    EXPECT_EQ(to.X2, 0);
    EXPECT_EQ(to.Y2, 0);
    EXPECT_EQ(to.SrcDocTexts.Size(), 0u);
    EXPECT_EQ(to.NotesTexts.Size(), 0u);
    EXPECT_EQ(to.IniPath, "/to/Plotmill.ini");

    // The layer list is replaced, not appended to.
    CJobSettings again;
    again.LayerList.Add("-WALL");
    again.Copy(from);
    EXPECT_EQ(again.LayerList.Match("WALL"), 2);
}

}  // namespace
