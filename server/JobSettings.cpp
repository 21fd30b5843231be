#include "server/JobSettings.h"

#include <filesystem>
#include <system_error>

#include "engine/FileHelpers.h"
#include "platform/Profile.h"
#include "server/TextCut.h"

namespace {

constexpr std::string_view kIniName = "Plotmill.ini";
constexpr std::size_t kMaxIniString = 4095;

constexpr std::string_view kDefaults = "Defaults";
constexpr std::string_view kLimits = "Limits";
constexpr std::string_view kDwgScale = "DWGScale";
constexpr std::string_view kDwgPens = "DWGPens";
constexpr std::string_view kSplit = "Split";

std::string RealText(double value) {
    return platform::FormatIniReal(value);
}
double TextReal(std::string_view text) {
    return platform::ParseIniReal(text);
}

// What each input type (Calcomp, DWG, HPGL) sets for itself: a special flag, two scales and
// a pen file, under keys named after the type.
struct InputTypeKeys {
    std::string_view special, scale1, scale2, penFile;
    int CJobSettings::*specialValue;
    double CJobSettings::*scale1Value;
    double CJobSettings::*scale2Value;
    std::string CJobSettings::*penFileValue;
};

constexpr InputTypeKeys kCalcompKeys{"CalcompSpecial",
                                     "CalcompScale1",
                                     "CalcompScale2",
                                     "CalcompPenFile",
                                     &CJobSettings::CalcompSpecial,
                                     &CJobSettings::CalcompScale1,
                                     &CJobSettings::CalcompScale2,
                                     &CJobSettings::CalcompPenFile};
constexpr InputTypeKeys kDwgKeys{"DwgSpecial",
                                 "DwgScale1",
                                 "DwgScale2",
                                 "DwgPenFile",
                                 &CJobSettings::DwgSpecial,
                                 &CJobSettings::DwgScale1,
                                 &CJobSettings::DwgScale2,
                                 &CJobSettings::DwgPenFile};
constexpr InputTypeKeys kHpglKeys{"HpglSpecial",
                                  "HpglScale1",
                                  "HpglScale2",
                                  "HpglPenFile",
                                  &CJobSettings::HpglSpecial,
                                  &CJobSettings::HpglScale1,
                                  &CJobSettings::HpglScale2,
                                  &CJobSettings::HpglPenFile};

}  // namespace

CJobSettings& CJobSettings::Copy(const CJobSettings& other) {
    if (&other == this) {
        return *this;
    }
    Dpi = other.Dpi;
    Format = other.Format;
    MaxPrimitives = other.MaxPrimitives;
    MaxBlockDepth = other.MaxBlockDepth;
    MaxInsertCells = other.MaxInsertCells;
    Rotate = other.Rotate;
    Scale1 = other.Scale1;
    Scale2 = other.Scale2;
    DwgScale = other.DwgScale;
    DwgEnlarge = other.DwgEnlarge;
    DwgPen = other.DwgPen;
    Width = other.Width;
    Height = other.Height;
    OutDir = other.OutDir;
    ShxDir = other.ShxDir;
    Ext = other.Ext;
    OverWrite = other.OverWrite;
    PenFile = other.PenFile;
    InFiles = other.InFiles;
    MaxWidth = other.MaxWidth;
    MaxHeight = other.MaxHeight;
    DWGView = other.DWGView;
    // The window (X1, Y1, X2, Y2) belongs to one parameter job and is not copied.
    UseUserI1 = other.UseUserI1;
    IsHPGL = other.IsHPGL;
    RasterInput = other.RasterInput;
    LayerList.Copy(other.LayerList);
    AppendFile = other.AppendFile;
    JoinPDF = other.JoinPDF;
    SleepPDF = other.SleepPDF;
    EraseFile = other.EraseFile;
    for (int i = 0; i < kRuleCount; ++i) {
        ScaleRules[i] = other.ScaleRules[i];
        PenRules[i] = other.PenRules[i];
    }
    // Neither are the header texts, nor the INI path.
    SplitActive = other.SplitActive;
    SplitLongFilenames = other.SplitLongFilenames;
    SplitWidth = other.SplitWidth;
    SplitHeight = other.SplitHeight;
    SplitOverlap = other.SplitOverlap;
    for (const InputTypeKeys& k : {kCalcompKeys, kDwgKeys, kHpglKeys}) {
        this->*k.specialValue = other.*k.specialValue;
        this->*k.penFileValue = other.*k.penFileValue;
        this->*k.scale1Value = other.*k.scale1Value;
        this->*k.scale2Value = other.*k.scale2Value;
    }
    IgnoreConstantWidth = other.IgnoreConstantWidth;
    NoAttr = other.NoAttr;
    return *this;
}

void CJobSettings::EnsureIniPath() {
    if (IniPath.empty()) {
        IniPath = GetProgramFilePath(std::string(kIniName));
    }
}

bool CJobSettings::IniFileExists() {
    EnsureIniPath();
    std::error_code ec;
    return std::filesystem::is_regular_file(IniPath, ec);
}

int CJobSettings::ReadIniInt(std::string_view section, std::string_view key, int def) {
    const std::filesystem::path file =
        IniFileExists() ? std::filesystem::path(IniPath) : platform::ApplicationProfilePath();
    return platform::GetProfileInt(file, section, key, def);
}

std::string CJobSettings::ReadIniString(std::string_view section, std::string_view key,
                                        std::string_view def) {
    const std::filesystem::path file =
        IniFileExists() ? std::filesystem::path(IniPath) : platform::ApplicationProfilePath();
    return Utf8Prefix(platform::GetProfileString(file, section, key, def), kMaxIniString);
}

bool CJobSettings::WriteIniInt(std::string_view section, std::string_view key, int value) {
    return WriteIniString(section, key, platform::FormatIniInt(value));
}

bool CJobSettings::WriteIniString(std::string_view section, std::string_view key,
                                  std::string_view value) {
    EnsureIniPath();
    return platform::WriteProfileString(IniPath, section, key, value);
}

int CJobSettings::LoadDefaults() {
    Dpi = ReadIniInt(kDefaults, "Dpi", 300);
    Format = ReadIniInt(kDefaults, "Format", IMGTYPE_CAL);
    Rotate = ReadIniInt(kDefaults, "Rotate", 0);
    Scale1 = TextReal(ReadIniString(kDefaults, "Scale1", "1.0"));
    Scale2 = TextReal(ReadIniString(kDefaults, "Scale2", "1.0"));
    DwgScale = ReadIniInt(kDefaults, "DwgScale", 0);
    DwgEnlarge = ReadIniInt(kDefaults, "DwgEnlarge", 1);
    DwgPen = ReadIniInt(kDefaults, "DwgPen", 0);
    OverWrite = ReadIniInt(kDefaults, "OverWrite", 1);
    // Only a missing key means the program folder; an empty value is an empty folder.
    OutDir = ReadIniString(kDefaults, "OutDir", GetProgramFilePath(""));
    ShxDir = ReadIniString(kDefaults, "ShxDir", "");
    Ext = ReadIniString(kDefaults, "Ext", "OUT");
    PenFile = ReadIniString(kDefaults, "PenFile", "");
    InFiles.clear();

    // The per-type values fall back to the general ones read above when missing or empty.
    const auto scale = [this](std::string_view key, double fallback) {
        const std::string text = ReadIniString(kDefaults, key, "");
        return text.empty() ? fallback : TextReal(text);
    };
    const auto penFile = [this](std::string_view key) {
        std::string text = ReadIniString(kDefaults, key, "");
        return text.empty() ? PenFile : text;
    };
    const auto inputType = [&](const InputTypeKeys& k) {
        this->*k.specialValue = ReadIniInt(kDefaults, k.special, 0);
        this->*k.scale1Value = scale(k.scale1, Scale1);
        this->*k.scale2Value = scale(k.scale2, Scale2);
        this->*k.penFileValue = penFile(k.penFile);
    };
    inputType(kCalcompKeys);
    inputType(kDwgKeys);
    IgnoreConstantWidth = ReadIniInt(kDefaults, "IgnoreConstantWidth", 0);
    NoAttr = ReadIniInt(kDefaults, "NoAttr", 0);
    inputType(kHpglKeys);
    MaxWidth = ReadIniInt(kDefaults, "MaxWidth", 20000);
    MaxHeight = ReadIniInt(kDefaults, "MaxHeight", 20000);
    DWGView = ReadIniInt(kDefaults, "DWGView", 0);
    UseUserI1 = ReadIniInt(kDefaults, "UseUserI1", 0);
    IsHPGL = ReadIniInt(kDefaults, "IsHPGL", 0);
    RasterInput = ReadIniInt(kDefaults, "RasterInput", 0);
    JoinPDF = 1;  // the key is written, never read
    SleepPDF = ReadIniInt(kDefaults, "SleepPDF", 1000);

    const ScaleRule scaleDefaults;
    for (int n = 1; n <= kRuleCount; ++n) {
        ScaleRule& rule = ScaleRules[n - 1];
        for (const ScaleRuleKey& key : kScaleRuleKeys) {
            rule.*key.member = ReadIniInt(kDwgScale, RuleKeyName(key.base, n, key.suffix),
                                          scaleDefaults.*key.member);
        }
    }
    const PenRule penDefaults;
    for (int n = 1; n <= kRuleCount; ++n) {
        PenRule& rule = PenRules[n - 1];
        for (const PenRuleKey& key : kPenRuleKeys) {
            rule.*key.member =
                ReadIniInt(kDwgPens, RuleKeyName(key.base, n, key.suffix), penDefaults.*key.member);
        }
        rule.PenFile = ReadIniString(kDwgPens, RuleKeyName(kPenRuleFileKey, n, ""), "");
    }

    SplitActive = ReadIniInt(kSplit, "Active", 0);
    SplitLongFilenames = ReadIniInt(kSplit, "LongFilenames", 1);
    SplitHeight = ReadIniInt(kSplit, "Height", 1500);
    SplitWidth = ReadIniInt(kSplit, "Width", 1500);
    SplitOverlap = ReadIniInt(kSplit, "Overlap", 0);

    // Limits an operator may set by hand; the settings sheet neither shows nor writes them.
    const dwgkit::RegenLimits limits;
    const auto limit = [this](std::string_view key, long long def) {
        const int v = ReadIniInt(kLimits, key, 0);
        return v > 0 ? v : def;
    };
    MaxPrimitives = limit("MaxPrimitives", limits.maxPrimitives);
    MaxBlockDepth = static_cast<int>(limit("MaxBlockDepth", limits.maxDepth));
    MaxInsertCells = limit("MaxInsertCells", limits.maxInsertCells);
    return 1;
}

void CJobSettings::VisitDefaults(const DefaultsVisitor& visit) const {
    const auto integer = [&](std::string_view section, std::string_view key, int value) {
        visit(section, key, platform::FormatIniInt(value));
    };
    const auto real = [&](std::string_view key, double value) {
        visit(kDefaults, key, RealText(value));
    };
    const auto text = [&](std::string_view key, const std::string& value) {
        visit(kDefaults, key, value);
    };
    integer(kDefaults, "Dpi", Dpi);
    integer(kDefaults, "Format", Format);
    integer(kDefaults, "Rotate", Rotate);
    real("Scale1", Scale1);
    real("Scale2", Scale2);
    integer(kDefaults, "DwgScale", DwgScale);
    integer(kDefaults, "DwgEnlarge", DwgEnlarge);
    integer(kDefaults, "DwgPen", DwgPen);
    integer(kDefaults, "OverWrite", OverWrite);
    text("OutDir", OutDir);
    text("ShxDir", ShxDir);
    text("Ext", Ext);
    text("PenFile", PenFile);
    integer(kDefaults, "MaxWidth", MaxWidth);
    integer(kDefaults, "MaxHeight", MaxHeight);
    integer(kDefaults, "DWGView", DWGView);
    integer(kDefaults, "UseUserI1", UseUserI1);
    integer(kDefaults, "IsHPGL", IsHPGL);
    integer(kDefaults, "RasterInput", RasterInput);
    integer(kDefaults, "JoinPDF", JoinPDF);
    integer(kDefaults, "SleepPDF", SleepPDF);
    const auto inputType = [&](const InputTypeKeys& k) {
        integer(kDefaults, k.special, this->*k.specialValue);
        real(k.scale1, this->*k.scale1Value);
        real(k.scale2, this->*k.scale2Value);
        text(k.penFile, this->*k.penFileValue);
    };
    inputType(kCalcompKeys);
    inputType(kDwgKeys);
    integer(kDefaults, "IgnoreConstantWidth", IgnoreConstantWidth);
    integer(kDefaults, "NoAttr", NoAttr);
    inputType(kHpglKeys);

    for (int n = 1; n <= kRuleCount; ++n) {
        for (const ScaleRuleKey& key : kScaleRuleKeys) {
            integer(kDwgScale, RuleKeyName(key.base, n, key.suffix), ScaleRules[n - 1].*key.member);
        }
    }
    for (int n = 1; n <= kRuleCount; ++n) {
        for (const PenRuleKey& key : kPenRuleKeys) {
            integer(kDwgPens, RuleKeyName(key.base, n, key.suffix), PenRules[n - 1].*key.member);
        }
        visit(kDwgPens, RuleKeyName(kPenRuleFileKey, n, ""), PenRules[n - 1].PenFile);
    }

    integer(kSplit, "Active", SplitActive);
    integer(kSplit, "LongFilenames", SplitLongFilenames);
    integer(kSplit, "Height", SplitHeight);
    integer(kSplit, "Width", SplitWidth);
    integer(kSplit, "Overlap", SplitOverlap);
}

int CJobSettings::SaveDefaults() {
    VisitDefaults([this](std::string_view section, std::string_view key, const std::string& value) {
        WriteIniString(section, key, value);  // a failed write changes nothing here
    });
    return 1;
}
