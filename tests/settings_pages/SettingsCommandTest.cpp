// The settings sheet's pages behind the main window's Settings command, without a display:
// a sheet opened on every tab and left with OK unchanged writes Plotmill.ini again byte for
// byte; edits on the pages reach the main window and the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/Profile.h"
#include "server/MainDlg.h"
#include "server/SettingsSheetModel.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/settings_pages/MemoryControls.h"
#include "tests/window_model/WindowModelSupport.h"

namespace {

// The pages of one sheet on the sheet's values: every tab opened in turn, the user's edits
// made on the controls of a tab, then OK (false when a page kept the sheet open).
bool RunPages(ISettingsSheet& values,
              const std::function<void(int tab, MemoryControls&, SettingsSheetModel&)>& edit) {
    SettingsSheetModel model;
    MemoryControls controls[SettingsSheetModel::kTabCount];
    for (int t = 0; t < SettingsSheetModel::kTabCount; ++t) {
        model.Page(t).Attach(&controls[t]);
    }
    model.FillFrom(values);
    model.Open();
    for (int t = 0; t < SettingsSheetModel::kTabCount; ++t) {
        if (!model.SelectTab(t)) {
            return false;
        }
        if (edit) {
            edit(t, controls[t], model);
        }
    }
    if (!model.SelectTab(SettingsSheetModel::kPollingTab) || !model.Ok()) {
        return false;
    }
    model.TakeInto(values);
    return true;
}

TEST(SettingsCommand, AnUnchangedSheetWritesTheIniFileAgainByteForByte) {
    ServerHome home;
    home.WriteIni("Interval=45\nDWG=1\nHPGL=1\nMaxPages=250\nProcessDir=1\n",
                  "ShxDir=/srv/fonts/\nDpi=406\nFormat=10\nScale2=2.5\nRotate=90\n");
    {
        // A file the program wrote itself: the job defaults saved, [Polling] at the end.
        CMainDlg first;
        first.Defaults().HpglScale1 = 0.125;
        first.Defaults().PenRules[2].PenFile = "/srv/pens/rule3.pen";
        first.Defaults().ScaleRules[4] = {3, 25, 11, 5, 0, 6, 1, 100, 2};
        first.Defaults().SaveDefaults();
    }
    const std::string before = ServerHome::ReadFile(home.Ini());
    ASSERT_NE(platform::GetProfileString(home.Ini(), "Defaults", "OutDir", ""), "");
    ASSERT_NE(platform::GetProfileString(home.Ini(), "Defaults", "ShxDir", ""), "");
    RecordingMainView view;
    {
        CMainDlg dlg;
        dlg.AttachWindow(&view);
        dlg.OnInitDialog();
        view.turns = {{[](ISettingsSheet& s) { ASSERT_TRUE(RunPages(s, nullptr)); }, true}};
        dlg.OnSettings();
        EXPECT_EQ(view.sheets, 1);
        EXPECT_TRUE(view.errors.empty());
    }
    EXPECT_EQ(ServerHome::ReadFile(home.Ini()), before);
}

TEST(SettingsCommand, EditsOnThePagesReachTheMainWindowAndTheFile) {
    ServerHome home;
    home.WriteIni("Interval=45\n", "Format=18\n");
    RecordingMainView view;
    CMainDlg dlg;
    dlg.AttachWindow(&view);
    dlg.OnInitDialog();
    view.turns = {
        {[](ISettingsSheet& s) {
             ASSERT_TRUE(RunPages(s, [](int tab, MemoryControls& c, SettingsSheetModel& m) {
                 if (tab == SettingsSheetModel::kPollingTab) {
                     c.texts[PollingPageModel::kInterval] = "120";
                     c.texts[PollingPageModel::kOfficeExt2] = "ODT";
                 } else if (tab == SettingsSheetModel::kDefaultsTab) {
                     const auto& items = c.items[DefaultsPageModel::kFormat];
                     const auto it = std::find(items.begin(), items.end(), "PNG, PNG");
                     c.SetSelection(DefaultsPageModel::kFormat,
                                    static_cast<int>(it - items.begin()));
                     m.Defaults.OnFormatChanged();
                 }
             }));
         },
         true}};
    dlg.OnSettings();
    EXPECT_EQ(dlg.Interval, 120);
    EXPECT_EQ(dlg.Extensions[CMainDlg::kOffice][1], "ODT");
    EXPECT_EQ(dlg.Defaults().Format, 43);
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Defaults", "Format", ""), "43");
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Defaults", "Ext", ""), "PNG");
    // [Polling] waits for the window's end.
    EXPECT_EQ(platform::GetProfileString(home.Ini(), "Polling", "Interval", ""), "45");
}

}  // namespace
