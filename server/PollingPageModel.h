// The first page of the settings sheet, "Settings": the polling directory and interval,
// the input types with their extensions, the processing of sub-directories with multi-page
// output, and the splitting of large results. Its values are named after the settings.
#pragma once

#include <string>

#include "server/SettingsPageModel.h"

class PollingPageModel : public SettingsPageModel {
public:
    // Control ids.
    enum : int {
        kDir = 1004,
        kInterval = 1005,
        kIntervalSpin = 1006,
        kHpgl = 1026,
        kPar = 1027,
        kDwg = 1028,
        kHpglExt1 = 1029,
        kParExt1 = 1030,
        kDwgExt1 = 1031,
        kDwgExt2 = 1032,
        kHpglExt2 = 1033,
        kParExt2 = 1034,
        kRaster = 1035,
        kRasterExt1 = 1036,
        kRasterExt2 = 1037,
        kSplitActive = 1038,
        kSplitLongFilenames = 1039,
        kSplitGroup = 1040,
        kSplitWidth = 1041,
        kWidthLabel = 1042,
        kWidthMm = 1043,
        kWidthIn = 1044,
        kSplitHeight = 1045,
        kHeightLabel = 1046,
        kHeightMm = 1047,
        kHeightIn = 1048,
        kSplitOverlap = 1049,
        kOverlapLabel = 1050,
        kOverlapMm = 1051,
        kOverlapIn = 1052,
        kMmHeading = 1053,
        kInHeading = 1054,
        kMmRule = 1055,
        kInRule = 1056,
        kProcessDir = 1057,
        kProcessDirCopyFiles = 1058,
        kProcessDirGroup = 1059,
        kProcessDirCreateMultiPage = 1060,
        kCalcomp = 1061,
        kCalcompExt1 = 1062,
        kCalcompExt2 = 1063,
        kOffice = 1064,
        kOfficeExt1 = 1065,
        kOfficeExt2 = 1066,
        kMaxPages = 1083,
        kMaxPagesSpin = 1084,
        kMaxPagesLabel = 1085,
    };
    // The timer that refreshes the slider labels, and its period.
    static constexpr int kLabelTimer = 1;
    static constexpr int kLabelTimerMs = 100;
    static constexpr int kExtChars = 3;
    // The sliders move by this many millimetres a page.
    static constexpr int kSliderPage = 100;

    struct ToolTip {
        int controlId;
        unsigned stringId;
    };
    static const ToolTip kToolTips[4];
    // Tooltips break at their line breaks up to this width in pixels.
    static constexpr int kToolTipMaxWidth = 600;

    // Opening the page: ranges, positions, labels, values, enable rules. The window starts
    // the label timer.
    void OnInitDialog() override;
    // Timer kLabelTimer: while a slider has the focus the labels follow the sliders.
    void OnTimer(int id);
    void OnClicked(int id) override;
    // Duplicate extensions (message 129), MaxPages (146), Interval (147); the first failure
    // only, and the page stays.
    bool OnKillActive() override;

    std::string Dir;
    int Interval = 10;
    int PAR = 0;
    std::string PARExt1, PARExt2;
    int DWG = 0;
    std::string DWGExt1, DWGExt2;
    int HPGL = 0;
    std::string HPGLExt1, HPGLExt2;
    int RASTER = 0;
    std::string RasterExt1, RasterExt2;
    int CALCOMP = 0;
    std::string CALCOMPExt1, CALCOMPExt2;
    int OFFICE = 0;
    std::string OfficeExt1, OfficeExt2;
    int ProcessDir = 0;
    int ProcessDirCopyFiles = 0;
    int ProcessDirCreateMultiPage = 0;
    int MaxPages = 10;
    int SplitActive = 0;
    int SplitLongFilenames = 1;
    int SplitWidth = 1500;
    int SplitHeight = 1500;
    int SplitOverlap = 0;

    // The inch label of a millimetre value, in the user's number format.
    static std::string InchText(int mm);

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    void ApplyEnableRule(int trigger);
    void ApplyAllEnableRules();
    void WriteLabels();
    bool HasDuplicateExtension() const;
};
