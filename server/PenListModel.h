// The pen table dialog without its window: the 255 pen widths (1/100 mm, pen n at index
// n-1), the texts of its list, the in-place edit of a width, pen files opened and saved,
// and the table kept between uses in the application profile.
//
// The profile keeps the table as two-digit hexadecimal widths at fixed positions:
// "PenlistA" pens 1..127, "PenlistB" pens 128..255. A width those two digits cannot hold
// (above 255, or below 0 from an opened pen file) is written there as ff or 00 and given
// exactly in "PenlistWide" ("pen:width" pairs separated by ","); a pair is taken only where
// the two digits still hold ff or 00 for it, so texts written without the key read as before.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/PenColorTable.h"

class PenListModel {
public:
    static constexpr int kPenCount = 255;
    using Table = std::array<int, kPenCount>;

    // Control ids of the dialog.
    enum : int { kOk = 1, kSave = 3, kOpen = 4, kList = 1023 };
    // The column headings and the pen file filter.
    static constexpr unsigned kLineThicknessId = 61498;
    static constexpr unsigned kColorId = 61499;
    static constexpr unsigned kFilterId = 61500;
    // The messages of a pen file that cannot be opened, or written.
    static constexpr unsigned kCannotOpenId = 61704;
    static constexpr unsigned kCannotWriteId = 61705;

    static constexpr const char* kSection = "ProgramDefault";
    static constexpr const char* kKeyA = "PenlistA";
    static constexpr const char* kKeyB = "PenlistB";
    static constexpr const char* kKeyWide = "PenlistWide";
    static constexpr int kPensInA = 127;

    // Pen 1 0.13 mm, 2 0.20, 3 0.35, 4 0.50, 5 0.70, 6 0.18, 7 1.20, the rest 0.20 mm.
    static Table DefaultTable();

    // The table as the profile texts give it: keyA empty gives the default table (the
    // other keys unread); keyB empty gives pens 128..255 the width 0.20 mm. A pen whose two
    // characters are missing or hold no hexadecimal digit takes its default width.
    static Table TableFromProfileTexts(std::string_view keyA, std::string_view keyB,
                                       std::string_view wide);
    struct ProfileTexts {
        std::string keyA;
        std::string keyB;
        std::string wide;  // empty when every width fits two digits
    };
    static ProfileTexts ProfileTextsOf(const Table& table);

    // Reads the table from the application profile (the dialog's construction).
    void Load(const std::filesystem::path& profile);
    // Writes the table into the application profile (OK).
    void Save(const std::filesystem::path& profile) const;

    // The text of pen n's row (index n-1): "0.13 mm".
    std::string RowText(int index) const;
    // "0.36 mm" for 0.357: two decimals of a width in millimetres, "." the decimal point.
    static std::string MillimetreText(double mm);

    // The end of an in-place edit of row index with the typed text: a leading number
    // above 0 and below 5 becomes the pen's width in 1/100 mm (true); anything else
    // changes nothing (false). The row then shows MillimetreText of the number.
    bool EditWidth(int index, std::string_view typed, std::string* rowText = nullptr);

    // Open: pens 1..255 from the file's lines (each line's leading integer, 0 without one,
    // no range check); when the file ends early the remaining pens take the last width
    // read; a file without any line changes nothing. false when it cannot be opened.
    bool OpenPenFile(const std::filesystem::path& file);
    // Save: the widths of pens 1..n, one per line, n the last pen that differs from the
    // pen before it (1 when all are equal). false when it cannot be written.
    bool SavePenFile(const std::filesystem::path& file) const;
    // The text SavePenFile writes.
    static std::string PenFileText(const Table& table);

    // The list's columns: 0.66 and 0.34 of its width (truncated), the second less 16 for
    // the scroll bar.
    static int FirstColumnWidth(int listWidth);
    static int SecondColumnWidth(int listWidth);

    // The 16x16 swatch of pen n: the pen's colour inside a round patch, a black outline,
    // transparent outside.
    static constexpr int kSwatchSize = 16;
    struct SwatchPixel {
        PenColor color;
        bool opaque = false;
    };
    using Swatch = std::array<SwatchPixel, kSwatchSize * kSwatchSize>;
    static Swatch SwatchOf(int pen);

    Table widths = DefaultTable();
};
