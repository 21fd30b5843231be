// Every parameter of one conversion job, the program INI file and parameter files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dwgkit/Regen.h"
#include "engine/LayerList.h"
#include "imaging/imgkit.h"

// A scale rule: when both conditions hold, the scale becomes 1 : (ScaleVar +/- ScaleVal).
// The ...Var members index the drawing variables (0 the constant 1, 1..5 USERI1..5,
// 6..10 USERR1..5, 11 LTSCALE), the ...Exp members the comparisons (= > < >= <= !=),
// ScaleExp the operator (+ -).
struct ScaleRule {
    int CondExp = 0;
    int CondVal = 1;
    int CondVar = 0;
    int CondExpb = 0;
    int CondValb = 1;
    int CondVarb = 0;
    int ScaleExp = 0;
    int ScaleVal = 0;
    int ScaleVar = 0;
};

// A pen-file rule: when both conditions hold, the job uses PenFile.
struct PenRule {
    int PCondExp = 0;
    int PCondVal = 1;
    int PCondVar = 0;
    int PCondExpb = 0;
    int PCondValb = 1;
    int PCondVarb = 0;
    std::string PenFile;
};

// Texts placed at 0-based columns of a header field, in the order read.
struct HeaderTextList {
    std::vector<std::string> Texts;
    std::vector<std::uint16_t> Columns;

    void Add(std::string text, std::uint16_t column) {
        Texts.push_back(std::move(text));
        Columns.push_back(column);
    }
    std::size_t Size() const { return Texts.size(); }
};

constexpr int kRuleCount = 6;

// INI key names of the rules: base, the rule number 1..6, suffix ("CondVal" 2 "b": CondVal2b).
struct ScaleRuleKey {
    const char* base;
    const char* suffix;
    int ScaleRule::*member;
};
inline constexpr ScaleRuleKey kScaleRuleKeys[] = {
    {"CondExp", "", &ScaleRule::CondExp},   {"CondVal", "", &ScaleRule::CondVal},
    {"CondVar", "", &ScaleRule::CondVar},   {"CondExp", "b", &ScaleRule::CondExpb},
    {"CondVal", "b", &ScaleRule::CondValb}, {"CondVar", "b", &ScaleRule::CondVarb},
    {"ScaleExp", "", &ScaleRule::ScaleExp}, {"ScaleVal", "", &ScaleRule::ScaleVal},
    {"ScaleVar", "", &ScaleRule::ScaleVar},
};
struct PenRuleKey {
    const char* base;
    const char* suffix;
    int PenRule::*member;
};
inline constexpr PenRuleKey kPenRuleKeys[] = {
    {"PCondExp", "", &PenRule::PCondExp},   {"PCondVal", "", &PenRule::PCondVal},
    {"PCondVar", "", &PenRule::PCondVar},   {"PCondExp", "b", &PenRule::PCondExpb},
    {"PCondVal", "b", &PenRule::PCondValb}, {"PCondVar", "b", &PenRule::PCondVarb},
};
// The pen file of a pen rule: PenFile<n>.
inline constexpr const char* kPenRuleFileKey = "PenFile";

// base + n + suffix.
inline std::string RuleKeyName(const char* base, int n, const char* suffix) {
    return std::string(base) + std::to_string(n) + suffix;
}

class CJobSettings {
public:
    CJobSettings() = default;
    virtual ~CJobSettings() = default;

    // Records are copied with Copy only.
    CJobSettings(const CJobSettings&) = delete;
    CJobSettings& operator=(const CJobSettings&) = delete;

    // Takes over every member of other except the window, the header texts and IniPath.
    CJobSettings& Copy(const CJobSettings& other);

    // Reads [Defaults], [DWGScale], [DWGPens] and [Split] of the program INI file; always 1.
    int LoadDefaults();
    // Writes the same sections (every key, every time); always 1.
    int SaveDefaults();
    // Overrides the members a parameter file names; always 1.
    int ReadParameterFile(const std::string& path);

    // The program INI file (Plotmill.ini in the program folder). Reads fall back to the
    // application profile while that file does not exist; writes always go to it.
    int ReadIniInt(std::string_view section, std::string_view key, int def);
    std::string ReadIniString(std::string_view section, std::string_view key,
                              std::string_view def = {});
    bool WriteIniInt(std::string_view section, std::string_view key, int value);
    bool WriteIniString(std::string_view section, std::string_view key, std::string_view value);

    // Every key SaveDefaults writes, in its order, with the text it writes.
    using DefaultsVisitor = std::function<void(std::string_view section, std::string_view key,
                                               const std::string& value)>;
    void VisitDefaults(const DefaultsVisitor& visit) const;

    int Dpi = 300;
    int Format = IMGTYPE_CAL;
    int Rotate = 0;
    double Scale1 = 1.0;
    double Scale2 = 1.0;
    int DwgScale = 0;
    int DwgEnlarge = 1;
    int DwgPen = 0;
    int Width = 0;
    int Height = 0;
    std::string OutDir;
    std::string ShxDir;
    std::string Ext = "OUT";
    int OverWrite = 0;
    std::string PenFile;
    std::vector<std::string> InFiles;
    int MaxWidth = 20000;
    int MaxHeight = 20000;
    int DWGView = 0;
    int Y2 = 0;
    int X2 = 0;
    int Y1 = 0;
    int X1 = 0;
    int UseUserI1 = 0;
    int IsHPGL = 0;
    int RasterInput = 0;
    CLayerList LayerList;
    std::string AppendFile;
    int JoinPDF = 1;
    int SleepPDF = 1000;
    std::string EraseFile;
    ScaleRule ScaleRules[kRuleCount];
    PenRule PenRules[kRuleCount];
    HeaderTextList SrcDocTexts;
    HeaderTextList DstDocTexts;
    HeaderTextList NotesTexts;
    HeaderTextList Tiff270Texts;
    int SplitActive = 0;
    int SplitLongFilenames = 1;
    int SplitWidth = 1500;
    int SplitHeight = 1500;
    int SplitOverlap = 0;
    int CalcompSpecial = 0;
    std::string CalcompPenFile;
    double CalcompScale1 = 1.0;
    double CalcompScale2 = 1.0;
    int DwgSpecial = 0;
    std::string DwgPenFile;
    double DwgScale1 = 1.0;
    double DwgScale2 = 1.0;
    int IgnoreConstantWidth = 0;
    int NoAttr = 0;
    int HpglSpecial = 0;
    std::string HpglPenFile;
    double HpglScale1 = 1.0;
    double HpglScale2 = 1.0;
    std::string IniPath;
    // What one drawing may cost to draw: [Limits] MaxPrimitives, MaxBlockDepth and
    // MaxInsertCells of the program INI file (read when present, never written).
    long long MaxPrimitives = dwgkit::RegenLimits{}.maxPrimitives;
    int MaxBlockDepth = dwgkit::RegenLimits{}.maxDepth;
    long long MaxInsertCells = dwgkit::RegenLimits{}.maxInsertCells;

private:
    void EnsureIniPath();
    bool IniFileExists();
};
