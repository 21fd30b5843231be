// The second page of the settings sheet, "Default values": the job defaults every
// conversion uses (output folder, type and extension, resolution, pen file, scale, fonts,
// drawing options, the largest result) and what parameter files refer to. Its values are
// named after the job settings.
#pragma once

#include <string>
#include <vector>

#include "imaging/imgkit.h"
#include "server/SettingsPageModel.h"

class DefaultsPageModel : public SettingsPageModel {
public:
    // Control ids.
    enum : int {
        kCreatePenFile = 1000,
        kDpi = 1003,
        kOutDir = 1008,
        kPenFile = 1009,
        kFormat = 1010,
        kDpiSpin = 1011,
        kOverWrite = 1012,
        kScale1 = 1015,
        kScale2 = 1016,
        kMaxWidth = 1017,
        kMaxHeight = 1018,
        kShxDir = 1019,
        kExt = 1021,
        kUseUserI1 = 1022,
        kIsHpgl = 1023,
        kRasterInput = 1024,
        kDwgScale = 1026,
        kDwgPen = 1027,
        kDwgEnlarge = 1028,
        kModelExtents = 1080,
        kModelLimits = 1081,
        kPaperExtents = 1082,
    };
    static constexpr int kExtChars = 3;

    // One item of the output format list: its text and type code.
    struct FormatItem {
        std::string text;
        int code;
    };
    // The offered output formats, sorted by text as the list shows them.
    static std::vector<FormatItem> OfferedFormats();
    // The item a type code selects: the first item with that code, else the first item.
    static int FormatIndex(const std::vector<FormatItem>& items, int code);

    // Opening the page: values, the resolution's up-down, the output format list.
    void OnInitDialog() override;
    // The selection of the output format list changed: the extension follows it.
    void OnFormatChanged();
    void OnClicked(int id) override;
    // Format becomes the selected item's type code.
    void OnOK() override;
    // MaxWidth 100..32767 and MaxHeight 100..65535, else message 144 and the page stays.
    bool OnKillActive() override;

    std::string OutDir;
    std::string Ext = "OUT";
    int OverWrite = 0;
    int Format = IMGTYPE_CAL;
    std::string PenFile;
    int DwgPen = 0;
    std::string ShxDir;
    int Dpi = 300;
    double Scale1 = 1.0;
    double Scale2 = 1.0;
    int DwgScale = 0;
    int IsHPGL = 0;
    int RasterInput = 0;
    int UseUserI1 = 0;
    int DwgEnlarge = 1;
    int DWGView = 0;
    int MaxWidth = 20000;
    int MaxHeight = 20000;

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    std::vector<FormatItem> m_formats;
};
