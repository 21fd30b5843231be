#include "server/PollingPageModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FileHelpers.h"
#include "resources/StringTable.h"
#include "tests/settings_pages/MemoryControls.h"

namespace {

using P = PollingPageModel;

struct OpenedPage {
    OpenedPage() {
        page.Attach(&controls);
        page.DWGExt1 = "DWG";
        page.DWGExt2 = "DXF";
        page.HPGLExt1 = "PLT";
        page.HPGLExt2 = "HPG";
        page.PARExt1 = "PAR";
        page.RasterExt1 = "TIF";
        page.OfficeExt1 = "DOC";
    }
    void Open() { page.OnInitDialog(); }
    // The user clicks a check box: it toggles, then the page hears of it.
    void Click(int id) {
        ASSERT_TRUE(controls.IsEnabled(id)) << id;
        controls.checks[id] = !controls.checks[id];
        page.OnClicked(id);
    }
    P page;
    MemoryControls controls;
};

TEST(PollingPage, OpeningShowsTheValuesRangesAndLabels) {
    OpenedPage p;
    p.page.Dir = "/srv/in/";
    p.page.Interval = 25;
    p.page.MaxPages = 40;
    p.page.SplitWidth = 841;
    p.page.SplitHeight = 594;
    p.page.SplitOverlap = 0;
    p.Open();
    MemoryControls& c = p.controls;
    EXPECT_EQ(c.texts[P::kDir], "/srv/in/");
    EXPECT_EQ(c.texts[P::kInterval], "25");
    EXPECT_EQ(c.texts[P::kMaxPages], "40");
    EXPECT_EQ(c.texts[P::kDwgExt2], "DXF");
    EXPECT_EQ(c.ranges[P::kIntervalSpin], std::make_pair(1, 3600));
    EXPECT_EQ(c.ranges[P::kMaxPagesSpin], std::make_pair(1, 1500));
    EXPECT_EQ(c.ranges[P::kSplitWidth], std::make_pair(1, 1500));
    EXPECT_EQ(c.ranges[P::kSplitHeight], std::make_pair(1, 1500));
    EXPECT_EQ(c.ranges[P::kSplitOverlap], std::make_pair(0, 1500));
    EXPECT_EQ(c.positions[P::kIntervalSpin], 25);
    EXPECT_EQ(c.positions[P::kSplitWidth], 841);
    EXPECT_EQ(c.texts[P::kWidthMm], "841");
    EXPECT_EQ(c.texts[P::kWidthIn], FormatLocaleNumber(841 * 0.03937007874015748));
    EXPECT_EQ(c.texts[P::kHeightMm], "594");
    // An overlap of 0: "0" millimetres and the locale's zero in inches.
    EXPECT_EQ(c.texts[P::kOverlapMm], "0");
    EXPECT_EQ(c.texts[P::kOverlapIn], FormatLocaleNumber(0.0));
}

TEST(PollingPage, EnableRules) {
    struct Case {
        const char* name;
        int dwg, processDir, multiPage, split;
        std::vector<int> clicks;
        std::vector<int> enabled;
        std::vector<int> disabled;
    } cases[] = {
        {"opened with every flag clear",
         0,
         0,
         0,
         0,
         {},
         {P::kDwg, P::kProcessDir, P::kSplitActive, P::kWidthMm, P::kOverlapIn, P::kMmHeading,
          P::kMaxPagesLabel},
         {P::kDwgExt1,
          P::kDwgExt2,
          P::kHpglExt1,
          P::kHpglExt2,
          P::kParExt1,
          P::kParExt2,
          P::kRasterExt1,
          P::kRasterExt2,
          P::kCalcompExt1,
          P::kCalcompExt2,
          P::kOfficeExt1,
          P::kOfficeExt2,
          P::kProcessDirCopyFiles,
          P::kProcessDirCreateMultiPage,
          P::kMaxPages,
          P::kMaxPagesSpin,
          P::kSplitWidth,
          P::kSplitHeight,
          P::kSplitOverlap,
          P::kSplitLongFilenames}},
        {"a type flag enables its two boxes",
         0,
         0,
         0,
         0,
         {P::kDwg},
         {P::kDwgExt1, P::kDwgExt2},
         {P::kHpglExt1, P::kOfficeExt2}},
        {"and disables them again", 1, 0, 0, 0, {P::kDwg}, {}, {P::kDwgExt1, P::kDwgExt2}},
        {"every type flag",
         0,
         0,
         0,
         0,
         {P::kHpgl, P::kPar, P::kRaster, P::kCalcomp, P::kOffice},
         {P::kHpglExt1, P::kHpglExt2, P::kParExt1, P::kParExt2, P::kRasterExt1, P::kRasterExt2,
          P::kCalcompExt1, P::kCalcompExt2, P::kOfficeExt1, P::kOfficeExt2},
         {P::kDwgExt1}},
        {"multi-page set without directories: pages stay off",
         0,
         0,
         1,
         0,
         {},
         {},
         {P::kProcessDirCreateMultiPage, P::kMaxPages, P::kMaxPagesSpin}},
        {"directories set while multi-page is set: pages at once",
         0,
         0,
         1,
         0,
         {P::kProcessDir},
         {P::kProcessDirCopyFiles, P::kProcessDirCreateMultiPage, P::kMaxPages, P::kMaxPagesSpin},
         {}},
        {"directories without multi-page",
         0,
         0,
         0,
         0,
         {P::kProcessDir},
         {P::kProcessDirCopyFiles, P::kProcessDirCreateMultiPage},
         {P::kMaxPages, P::kMaxPagesSpin}},
        {"multi-page after directories",
         0,
         1,
         0,
         0,
         {P::kProcessDirCreateMultiPage},
         {P::kMaxPages, P::kMaxPagesSpin},
         {}},
        {"directories cleared: all four off",
         0,
         1,
         1,
         0,
         {P::kProcessDir},
         {},
         {P::kProcessDirCopyFiles, P::kProcessDirCreateMultiPage, P::kMaxPages, P::kMaxPagesSpin}},
        {"splitting",
         0,
         0,
         0,
         0,
         {P::kSplitActive},
         {P::kSplitWidth, P::kSplitHeight, P::kSplitOverlap, P::kSplitLongFilenames, P::kWidthIn},
         {}},
        {"splitting off",
         0,
         0,
         0,
         1,
         {P::kSplitActive},
         {P::kWidthLabel, P::kHeightMm},
         {P::kSplitWidth, P::kSplitHeight, P::kSplitOverlap, P::kSplitLongFilenames}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedPage p;
        p.page.DWG = c.dwg;
        p.page.ProcessDir = c.processDir;
        p.page.ProcessDirCreateMultiPage = c.multiPage;
        p.page.SplitActive = c.split;
        p.Open();
        for (int id : c.clicks) {
            p.Click(id);
        }
        for (int id : c.enabled) {
            EXPECT_TRUE(p.controls.IsEnabled(id)) << id;
        }
        for (int id : c.disabled) {
            EXPECT_FALSE(p.controls.IsEnabled(id)) << id;
        }
    }
}

TEST(PollingPage, LeavingReportsTheFirstFailingCheckOnly) {
    const std::string duplicate = LoadResString(129);
    const std::string pages = LoadResString(146);
    const std::string interval = LoadResString(147);
    struct Case {
        const char* name;
        int box;
        const char* text;
        int box2;
        const char* text2;
        std::string message;  // empty: the page may be left
    } cases[] = {
        {"DWG equals HPGL, HPGL not looked for", P::kHpglExt2, "DXF", 0, "", duplicate},
        {"PAR equals Office", P::kOfficeExt2, "PAR", 0, "", duplicate},
        {"raster equals HPGL", P::kRasterExt2, "PLT", 0, "", ""},
        {"case differs", P::kCalcompExt1, "dwg", 0, "", ""},
        {"several empty boxes", P::kDwgExt2, "", P::kHpglExt2, "", ""},
        {"MaxPages 1500", P::kMaxPages, "1500", 0, "", ""},
        {"MaxPages 1501", P::kMaxPages, "1501", 0, "", pages},
        {"MaxPages 0", P::kMaxPages, "0", 0, "", pages},
        {"Interval 3600", P::kInterval, "3600", 0, "", ""},
        {"Interval 3601", P::kInterval, "3601", 0, "", interval},
        {"Interval 0", P::kInterval, "0", 0, "", interval},
        {"MaxPages and Interval 0", P::kMaxPages, "0", P::kInterval, "0", pages},
        {"duplicate and Interval 0", P::kDwgExt1, "PAR", P::kInterval, "0", duplicate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedPage p;
        p.Open();
        p.controls.texts[c.box] = c.text;
        if (c.box2 != 0) {
            p.controls.texts[c.box2] = c.text2;
        }
        p.controls.focus = P::kDir;
        const bool left = p.page.OnKillActive();
        EXPECT_EQ(left, c.message.empty());
        const std::vector<std::string> shown = p.controls.TakeMessages();
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{c.message});
            EXPECT_EQ(p.controls.focus, P::kDir);  // the checks leave the focus alone
        }
    }
}

TEST(PollingPage, AnEmptyNumberBoxKeepsTheValueAndTheFocusGoesToIt) {
    OpenedPage p;
    p.page.Interval = 30;
    p.Open();
    p.controls.texts[P::kInterval] = "";
    EXPECT_FALSE(p.page.OnKillActive());
    EXPECT_EQ(p.controls.TakeMessages(), std::vector<std::string>{LoadResString(61700)});
    EXPECT_EQ(p.controls.focus, P::kInterval);
    EXPECT_EQ(p.page.Interval, 30);
    // MaxPages takes any characters but must read as a number.
    p.controls.texts[P::kInterval] = "30";
    p.controls.texts[P::kMaxPages] = "12x";
    EXPECT_FALSE(p.page.OnKillActive());
    EXPECT_EQ(p.controls.focus, P::kMaxPages);
}

TEST(PollingPage, DisabledExtensionBoxesKeepAndStoreTheirText) {
    OpenedPage p;
    p.page.OFFICE = 1;
    p.Open();
    p.Click(P::kOffice);
    ASSERT_FALSE(p.controls.IsEnabled(P::kOfficeExt1));
    EXPECT_EQ(p.controls.texts[P::kOfficeExt1], "DOC");
    p.controls.texts[P::kOfficeExt2] = "XLS";
    EXPECT_TRUE(p.page.OnKillActive());
    EXPECT_EQ(p.page.OFFICE, 0);
    EXPECT_EQ(p.page.OfficeExt1, "DOC");
    EXPECT_EQ(p.page.OfficeExt2, "XLS");
}

TEST(PollingPage, TheLabelsFollowASliderOnlyWhileASliderHasTheFocus) {
    OpenedPage p;
    p.page.SplitActive = 1;
    p.Open();
    p.controls.positions[P::kSplitWidth] = 1000;
    p.controls.focus = P::kInterval;
    p.page.OnTimer(P::kLabelTimer);
    EXPECT_EQ(p.controls.texts[P::kWidthMm], "1500");

    for (int slider : {P::kSplitWidth, P::kSplitHeight, P::kSplitOverlap}) {
        p.controls.focus = slider;
        p.controls.positions[slider] = 254;
        p.page.OnTimer(P::kLabelTimer);
    }
    EXPECT_EQ(p.controls.texts[P::kWidthMm], "254");
    EXPECT_EQ(p.controls.texts[P::kHeightMm], "254");
    EXPECT_EQ(p.controls.texts[P::kOverlapMm], "254");
    EXPECT_EQ(p.controls.texts[P::kOverlapIn], FormatLocaleNumber(10.0));
    EXPECT_EQ(p.page.SplitOverlap, 254);
    // Another timer does nothing.
    p.controls.positions[P::kSplitWidth] = 10;
    p.page.OnTimer(2);
    EXPECT_EQ(p.controls.texts[P::kWidthMm], "254");
}

}  // namespace
