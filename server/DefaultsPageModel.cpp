#include "server/DefaultsPageModel.h"

#include <algorithm>

#include "platform/AsciiText.h"
#include "resources/OutputFormatTable.h"
#include "server/SettingsChecks.h"

namespace {

constexpr unsigned kIdsMaxSize = 144;

}  // namespace

std::vector<DefaultsPageModel::FormatItem> DefaultsPageModel::OfferedFormats() {
    std::vector<FormatItem> items;
    for (const OutputFormat& f : OutputFormatTable()) {
        if (f.offered) {
            items.push_back({std::string(f.listText), f.typeCode});
        }
    }
    // The list keeps its items sorted by text, letters in either case alike.
    std::stable_sort(items.begin(), items.end(), [](const FormatItem& a, const FormatItem& b) {
        return platform::LowerAscii(a.text) < platform::LowerAscii(b.text);
    });
    return items;
}

int DefaultsPageModel::FormatIndex(const std::vector<FormatItem>& items, int code) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].code == code) {
            return static_cast<int>(i);
        }
    }
    return items.empty() ? -1 : 0;
}

void DefaultsPageModel::DoDataExchange(DataExchange& dx) {
    dx.Text(kOutDir, OutDir, kMaxPathChars);
    dx.Text(kExt, Ext, kExtChars);
    dx.Check(kOverWrite, OverWrite);
    dx.Text(kPenFile, PenFile, kMaxPathChars);
    dx.Check(kDwgPen, DwgPen);
    dx.Text(kShxDir, ShxDir, kMaxPathChars);
    dx.Check(kDwgScale, DwgScale);
    dx.Check(kIsHpgl, IsHPGL);
    dx.Check(kRasterInput, RasterInput);
    dx.Check(kUseUserI1, UseUserI1);
    dx.Check(kDwgEnlarge, DwgEnlarge);
    dx.Radio({kModelExtents, kModelLimits, kPaperExtents}, DWGView);
    dx.IntInRange(kDpi, Dpi, kDpiRange.low, kDpiRange.high);
    dx.Real(kScale1, Scale1);
    dx.Real(kScale2, Scale2);
    dx.Int(kMaxWidth, MaxWidth);
    dx.Int(kMaxHeight, MaxHeight);
}

void DefaultsPageModel::OnInitDialog() {
    IDialogControls& c = Controls();
    UpdateData(false);
    c.SetRange(kDpiSpin, kDpiRange.low, kDpiRange.high);
    c.SetPos(kDpiSpin, Dpi);
    m_formats = OfferedFormats();
    std::vector<std::string> texts;
    for (const FormatItem& f : m_formats) {
        texts.push_back(f.text);
    }
    c.SetItems(kFormat, texts);
    c.SetSelection(kFormat, FormatIndex(m_formats, Format));
}

void DefaultsPageModel::OnFormatChanged() {
    UpdateData(true);
    const int sel = Controls().GetSelection(kFormat);
    if (sel >= 0) {
        Ext = OutputFormatExtension(Controls().GetItemText(kFormat, sel));
    }
    UpdateData(false);
}

void DefaultsPageModel::OnClicked(int id) {
    if (id != kIsHpgl && id != kRasterInput && id != kDwgScale && id != kDwgPen) {
        return;
    }
    UpdateData(true);
    // Parameter files refer to HPGL or to raster files, never to both.
    if (id == kRasterInput && RasterInput != 0) {
        IsHPGL = 0;
    } else if (id == kIsHpgl && IsHPGL != 0) {
        RasterInput = 0;
    }
    if (id == kIsHpgl || id == kRasterInput) {
        UpdateData(false);
    }
}

void DefaultsPageModel::OnOK() {
    const int sel = Controls().GetSelection(kFormat);
    if (sel >= 0 && sel < static_cast<int>(m_formats.size())) {
        Format = m_formats[sel].code;
    }
}

bool DefaultsPageModel::OnKillActive() {
    if (!UpdateData(true)) {
        return false;
    }
    if (!InRange(MaxHeight, kMaxHeightRange) || !InRange(MaxWidth, kMaxWidthRange)) {
        ShowStop(kIdsMaxSize);
        return false;
    }
    return UpdateData(true);
}
