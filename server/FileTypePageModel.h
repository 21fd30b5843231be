// The page "File type specific values" of the settings sheet: a pen file and a scale of
// their own for DWG/DXF, HPGL and Calcomp inputs, used when the type's "Use special
// values" box is set, and two drawing options. The boxes enable nothing and nothing is
// checked: a special pen file and scale stay stored while their box is clear.
#pragma once

#include <string>

#include "server/SettingsPageModel.h"

class FileTypePageModel : public SettingsPageModel {
public:
    // Control ids.
    enum : int {
        kDwgPenFile = 1057,
        kDwgScale1 = 1058,
        kDwgScale2 = 1059,
        kHpglPenFile = 1060,
        kHpglScale1 = 1061,
        kHpglScale2 = 1062,
        kCalcompPenFile = 1063,
        kCalcompScale1 = 1064,
        kCalcompScale2 = 1065,
        kCalcompPenLabel = 1066,
        kCalcompScaleLabel = 1067,
        kCalcompColon = 1068,
        kCalcompMm = 1069,
        kCalcompGroup = 1070,
        kDwgSpecial = 1071,
        kHpglSpecial = 1072,
        kCalcompSpecial = 1073,
        kIgnoreConstantWidth = 1083,
        kNoAttr = 1086,
    };

    int DwgSpecial = 0;
    std::string DwgPenFile;
    double DwgScale1 = 1.0;
    double DwgScale2 = 1.0;
    int NoAttr = 0;
    int IgnoreConstantWidth = 0;
    int HpglSpecial = 0;
    std::string HpglPenFile;
    double HpglScale1 = 1.0;
    double HpglScale2 = 1.0;
    int CalcompSpecial = 0;
    std::string CalcompPenFile;
    double CalcompScale1 = 1.0;
    double CalcompScale2 = 1.0;

protected:
    void DoDataExchange(DataExchange& dx) override;
};
