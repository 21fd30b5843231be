#include "server/SettingsSheetModel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "resources/StringTable.h"
#include "server/JobSettings.h"
#include "tests/server_settings/JobSettingsSamples.h"
#include "tests/server_settings/SettingsHome.h"
#include "tests/settings_pages/MemoryControls.h"

namespace {

// Every value a page edits, other than its read default and valid for its page: the rules'
// list indexes within their lists.
void SetEdited(CJobSettings& s, int format) {
    SetAllDistinct(s);
    s.Format = format;
    s.RasterInput = 0;
    s.HpglScale2 = 123456.000001;  // many digits, shown and read back exactly
    for (int i = 0; i < kRuleCount; ++i) {
        s.ScaleRules[i] = {i % 6,        10 * i, (i + 5) % 12, (i + 1) % 6, 10 * i + 1,
                           (i + 7) % 12, i % 2,  100 * i,      (i + 3) % 12};
        s.PenRules[i] = {(i + 2) % 6, 20 * i,       (i + 9) % 12,         (i + 4) % 6,
                         20 * i + 3,  (i + 1) % 12, s.PenRules[i].PenFile};
    }
}

// What the pages edit: everything the INI file holds but Rotate and SleepPDF.
void ExpectSameEdited(CJobSettings& out, const CJobSettings& in) {
    out.Rotate = in.Rotate;
    out.SleepPDF = in.SleepPDF;
    EXPECT_EQ(Visit(out), Visit(in));
}

struct Sheet {
    Sheet() {
        for (int t = 0; t < SettingsSheetModel::kTabCount; ++t) {
            model.Page(t).Attach(&controls[t]);
        }
    }
    SettingsSheetModel model;
    MemoryControls controls[SettingsSheetModel::kTabCount];
};

TEST(SettingsSheet, FiveTabsInOrder) {
    const char* captions[] = {"Settings", "Default values", "File type specific values",
                              "Scales from DWG files", "Pen file selection from DWG files"};
    for (int t = 0; t < SettingsSheetModel::kTabCount; ++t) {
        EXPECT_STREQ(SettingsSheetModel::kTabs[t].caption, captions[t]);
    }
    EXPECT_EQ(LoadResString(SettingsSheetModel::kCaptionId), "Settings");
    Sheet s;
    s.model.Open();
    EXPECT_EQ(s.model.ActiveTab(), 0);
    EXPECT_TRUE(s.model.Opened(0));
    EXPECT_FALSE(s.model.Opened(1));
}

TEST(SettingsSheet, PagesNeverOpenedGiveTheirValuesBack) {
    CJobSettings in;
    SetEdited(in, 13);  // JPEG: not offered, so an opened page would change it
    in.DWGView = 7;     // no button for it
    Sheet s;
    s.model.FillJobDefaults(in);
    s.model.Open();
    ASSERT_TRUE(s.model.Ok());
    CJobSettings out;
    s.model.TakeJobDefaults(out);
    ExpectSameEdited(out, in);
}

TEST(SettingsSheet, EveryPageOpenedAndLeftUnchangedGivesTheSameValues) {
    CJobSettings in;
    SetEdited(in, 10);
    Sheet s;
    s.model.FillJobDefaults(in);
    s.model.Open();
    for (int t = 1; t < SettingsSheetModel::kTabCount; ++t) {
        ASSERT_TRUE(s.model.SelectTab(t)) << t;
    }
    ASSERT_TRUE(s.model.Ok());
    CJobSettings out;
    s.model.TakeJobDefaults(out);
    ExpectSameEdited(out, in);
}

TEST(SettingsSheet, ASavedIniFileIsWrittenAgainByteForByte) {
    SettingsHome home;
    CJobSettings saved;
    SetEdited(saved, 51);
    saved.SaveDefaults();
    const std::string before = SettingsHome::ReadFile(home.Ini());

    CJobSettings loaded;
    loaded.LoadDefaults();
    Sheet s;
    s.model.FillJobDefaults(loaded);
    s.model.Open();
    for (int t = SettingsSheetModel::kTabCount - 1; t > 0; --t) {
        ASSERT_TRUE(s.model.SelectTab(t)) << t;
    }
    ASSERT_TRUE(s.model.Ok());
    s.model.TakeJobDefaults(loaded);
    loaded.SaveDefaults();
    EXPECT_EQ(SettingsHome::ReadFile(home.Ini()), before);
}

TEST(SettingsSheet, AFailingCheckVetoesTheTabChangeAndOk) {
    Sheet s;
    s.model.Polling.DWGExt1 = "DWG";
    s.model.Polling.HPGLExt1 = "PLT";
    s.model.Open();
    MemoryControls& page1 = s.controls[SettingsSheetModel::kPollingTab];
    page1.texts[PollingPageModel::kHpglExt1] = "DWG";
    EXPECT_FALSE(s.model.SelectTab(SettingsSheetModel::kDefaultsTab));
    EXPECT_EQ(s.model.ActiveTab(), SettingsSheetModel::kPollingTab);
    EXPECT_FALSE(s.model.Opened(SettingsSheetModel::kDefaultsTab));
    EXPECT_FALSE(s.model.Ok());
    EXPECT_EQ(page1.TakeMessages(),
              (std::vector<std::string>{LoadResString(129), LoadResString(129)}));

    page1.texts[PollingPageModel::kHpglExt1] = "PLT";
    ASSERT_TRUE(s.model.SelectTab(SettingsSheetModel::kDefaultsTab));
    MemoryControls& page2 = s.controls[SettingsSheetModel::kDefaultsTab];
    page2.texts[DefaultsPageModel::kMaxWidth] = "50";
    EXPECT_FALSE(s.model.Ok());
    EXPECT_EQ(page2.TakeMessages(), std::vector<std::string>{LoadResString(144)});
    // Leaving the polling page again does not check it: only the active page is left.
    page1.texts[PollingPageModel::kHpglExt1] = "DWG";
    page2.texts[DefaultsPageModel::kMaxWidth] = "500";
    EXPECT_TRUE(s.model.Ok());
    EXPECT_EQ(s.model.Polling.HPGLExt1, "PLT");
}

TEST(SettingsSheet, ClearingUseSpecialValuesKeepsThePenFileAndScale) {
    CJobSettings in;
    SetEdited(in, 18);
    Sheet s;
    s.model.FillJobDefaults(in);
    s.model.Open();
    ASSERT_TRUE(s.model.SelectTab(SettingsSheetModel::kFileTypeTab));
    MemoryControls& page = s.controls[SettingsSheetModel::kFileTypeTab];
    EXPECT_EQ(page.texts[FileTypePageModel::kHpglScale1], "0.001");
    page.checks[FileTypePageModel::kHpglSpecial] = 0;
    s.model.FileType.OnClicked(FileTypePageModel::kHpglSpecial);
    EXPECT_TRUE(page.IsEnabled(FileTypePageModel::kHpglPenFile));
    ASSERT_TRUE(s.model.Ok());
    CJobSettings out;
    s.model.TakeJobDefaults(out);
    EXPECT_EQ(out.HpglSpecial, 0);
    EXPECT_EQ(out.HpglPenFile, "hpgl.pen");
    EXPECT_EQ(out.HpglScale1, 0.001);
    EXPECT_EQ(out.HpglScale2, 123456.000001);
}

}  // namespace
