#include "server/ParameterFile.h"

#include <filesystem>

#include "platform/Profile.h"
#include "server/JobSettings.h"
#include "server/TextCut.h"

namespace {

constexpr std::uint16_t kNoColumn = 0xFFFF;

struct HeaderSection {
    std::string_view name;
    std::uint16_t limit;
    HeaderTextList CJobSettings::*list;
};

constexpr HeaderSection kHeaderSections[] = {
    {"SrcDoc", 117, &CJobSettings::SrcDocTexts},
    {"DstDoc", 117, &CJobSettings::DstDocTexts},
    {"Notes", 760, &CJobSettings::NotesTexts},
    {"Tiff270", 760, &CJobSettings::Tiff270Texts},
};

}  // namespace

int ParseColumnText(std::string_view value, std::string& text, std::uint16_t& column) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        return 0;
    }
    const int n = platform::ParseProfileInt(value.substr(0, colon), 0);
    column = (n >= 1 && n <= 0xFFFF) ? static_cast<std::uint16_t>(n - 1) : kNoColumn;
    text = std::string(value.substr(colon + 1));
    return 1;
}

int CJobSettings::ReadParameterFile(const std::string& path) {
    const std::filesystem::path file(path);
    const auto integer = [&](std::string_view section, std::string_view key, int def) {
        return platform::GetProfileInt(file, section, key, def);
    };
    const auto text = [&](std::string_view section, std::string_view key) {
        return Utf8Prefix(platform::GetProfileString(file, section, key, ""), kParameterValueMax);
    };
    // Each key replaces its member only when its value passes the key's test.
    const auto above0 = [&](std::string_view key, int& member, int def = -1) {
        const int v = integer("Work", key, def);
        if (v > 0) {
            member = v;
        }
    };
    const auto atLeast0 = [&](std::string_view key, int& member) {
        const int v = integer("Work", key, -1);
        if (v >= 0) {
            member = v;
        }
    };
    const auto present = [&](std::string_view key, int& member) {
        const int v = integer("Work", key, -1);
        if (v != -1) {
            member = v;
        }
    };
    const auto textKey = [&](std::string_view key, std::string& member) {
        std::string v = text("Work", key);
        if (!v.empty()) {
            member = std::move(v);
        }
    };
    const auto real = [&](std::string_view key, double& member) {
        const std::string v = text("Work", key);
        if (!v.empty()) {
            member = platform::ParseIniReal(v);
        }
    };

    above0("Dpi", Dpi);
    atLeast0("Format", Format);
    atLeast0("Rotate", Rotate);
    real("Scale1", Scale1);
    real("Scale2", Scale2);
    present("DwgScale", DwgScale);
    present("DwgPen", DwgPen);
    above0("Width", Width, 0);
    above0("Height", Height, 0);
    present("OverWrite", OverWrite);
    textKey("OutFile", OutDir);
    textKey("ShxDir", ShxDir);
    textKey("Ext", Ext);
    textKey("PenFile", PenFile);
    if (std::string first = text("Work", "InFile"); !first.empty()) {
        InFiles.push_back(std::move(first));
    }
    for (int n = 1; n <= kRuleCount; ++n) {
        for (const ScaleRuleKey& key : kScaleRuleKeys) {
            present(RuleKeyName(key.base, n, key.suffix), ScaleRules[n - 1].*key.member);
        }
    }
    for (int n = 1; n <= kRuleCount; ++n) {
        for (const PenRuleKey& key : kPenRuleKeys) {
            present(RuleKeyName(key.base, n, key.suffix), PenRules[n - 1].*key.member);
        }
        textKey(RuleKeyName(kPenRuleFileKey, n, ""), PenRules[n - 1].PenFile);
    }
    for (int n = 1;; ++n) {
        std::string input = text("Work", "InFile" + std::to_string(n));
        if (input.empty()) {
            break;
        }
        InFiles.push_back(std::move(input));
    }
    atLeast0("MaxWidth", MaxWidth);
    atLeast0("MaxHeight", MaxHeight);
    atLeast0("DWGView", DWGView);
    above0("X1", X1);
    above0("Y1", Y1);
    above0("X2", X2);
    above0("Y2", Y2);
    present("UseUserI1", UseUserI1);
    present("IsHPGL", IsHPGL);
    present("RasterInput", RasterInput);
    textKey("AppendFile", AppendFile);
    JoinPDF = 1;
    present("SleepPDF", SleepPDF);
    textKey("EraseFile", EraseFile);

    for (int n = 0;; ++n) {
        std::string layer = text("LayerList", "Layer" + std::to_string(n));
        if (layer.empty()) {
            break;
        }
        LayerList.Add(layer);
    }

    for (const HeaderSection& section : kHeaderSections) {
        HeaderTextList& list = this->*section.list;
        for (int n = 1;; ++n) {
            const std::string value = text(section.name, "Text" + std::to_string(n));
            if (value.empty()) {
                break;
            }
            std::string entry;
            std::uint16_t column = 0;
            if (!ParseColumnText(value, entry, column) || column >= section.limit) {
                continue;
            }
            // The text ends at the field's last character at the latest.
            const std::size_t room = section.limit + 1u - column;
            if (entry.size() > room) {
                entry = Utf8Prefix(entry, room);
            }
            list.Add(std::move(entry), column);
        }
    }

    // [Split] can switch splitting on and raise values, never set one to 0.
    const auto split = [&](std::string_view key, int& member) {
        const int v = integer("Split", key, -1);
        if (v > 0) {
            member = v;
        }
    };
    split("Active", SplitActive);
    split("LongFilenames", SplitLongFilenames);
    split("Height", SplitHeight);
    split("Width", SplitWidth);
    split("Overlap", SplitOverlap);
    return 1;
}
