// Job settings records for tests: every key SaveDefaults writes with its text, and a
// record whose every INI value differs from its read default.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/JobSettings.h"

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Every section, key and value SaveDefaults writes, in its order.
inline KeyValues Visit(const CJobSettings& s) {
    KeyValues out;
    s.VisitDefaults([&](std::string_view section, std::string_view key, const std::string& value) {
        out.emplace_back(std::string(section) + "/" + std::string(key), value);
    });
    return out;
}

// Gives every member the INI file holds a value other than its read default.
inline void SetAllDistinct(CJobSettings& s) {
    s.Dpi = 406;
    s.Format = 10;
    s.Rotate = 90;
    s.Scale1 = 2.5;
    s.Scale2 = 40.125;
    s.DwgScale = 1;
    s.DwgEnlarge = 0;
    s.DwgPen = 1;
    s.OverWrite = 0;
    s.OutDir = "/srv/out dir/";
    s.ShxDir = "/srv/shx/";
    s.Ext = "TIF";
    s.PenFile = "/srv/pens/main.pen";
    s.MaxWidth = 32000;
    s.MaxHeight = 64000;
    s.DWGView = 2;
    s.UseUserI1 = 1;
    s.IsHPGL = 1;
    s.RasterInput = 1;
    s.SleepPDF = 250;
    s.CalcompSpecial = 1;
    s.CalcompScale1 = 3.0;
    s.CalcompScale2 = 0.5;
    s.CalcompPenFile = "calcomp.pen";
    s.DwgSpecial = 1;
    s.DwgScale1 = 7.25;
    s.DwgScale2 = 100.0;
    s.DwgPenFile = "dwg.pen";
    s.IgnoreConstantWidth = 1;
    s.NoAttr = 1;
    s.HpglSpecial = 1;
    s.HpglScale1 = 0.001;
    s.HpglScale2 = 12.0;
    s.HpglPenFile = "hpgl.pen";
    for (int i = 0; i < kRuleCount; ++i) {
        ScaleRule& r = s.ScaleRules[i];
        const int b = 10 * (i + 1);
        r = {b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9};
        PenRule& p = s.PenRules[i];
        p = {-b - 1,
             -b - 2,
             -b - 3,
             -b - 4,
             -b - 5,
             -b - 6,
             "rule" + std::to_string(i + 1) + ".pen"};
    }
    s.SplitActive = 1;
    s.SplitLongFilenames = 0;
    s.SplitWidth = 841;
    s.SplitHeight = 594;
    s.SplitOverlap = 20;
}
