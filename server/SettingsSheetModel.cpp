#include "server/SettingsSheetModel.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "server/JobSettings.h"
#include "server/MainDlg.h"
#include "server/SettingsSheet.h"

namespace {

// A job setting and the page value of the same name.
template <class Page, class T>
struct Binding {
    T CJobSettings::*setting;
    T Page::*value;
};

template <class Page, class T, std::size_t N>
void ToPage(const Binding<Page, T> (&bindings)[N], const CJobSettings& s, Page& page) {
    for (const Binding<Page, T>& b : bindings) {
        page.*b.value = s.*b.setting;
    }
}

template <class Page, class T, std::size_t N>
void FromPage(const Binding<Page, T> (&bindings)[N], const Page& page, CJobSettings& s) {
    for (const Binding<Page, T>& b : bindings) {
        s.*b.setting = page.*b.value;
    }
}

using J = CJobSettings;
using P1 = PollingPageModel;
using P2 = DefaultsPageModel;
using P5 = FileTypePageModel;

constexpr Binding<P1, int> kPollingInts[] = {
    {&J::SplitActive, &P1::SplitActive},   {&J::SplitLongFilenames, &P1::SplitLongFilenames},
    {&J::SplitWidth, &P1::SplitWidth},     {&J::SplitHeight, &P1::SplitHeight},
    {&J::SplitOverlap, &P1::SplitOverlap},
};
constexpr Binding<P2, int> kDefaultsInts[] = {
    {&J::OverWrite, &P2::OverWrite},     {&J::Format, &P2::Format},
    {&J::DwgPen, &P2::DwgPen},           {&J::Dpi, &P2::Dpi},
    {&J::DwgScale, &P2::DwgScale},       {&J::IsHPGL, &P2::IsHPGL},
    {&J::RasterInput, &P2::RasterInput}, {&J::UseUserI1, &P2::UseUserI1},
    {&J::DwgEnlarge, &P2::DwgEnlarge},   {&J::DWGView, &P2::DWGView},
    {&J::MaxWidth, &P2::MaxWidth},       {&J::MaxHeight, &P2::MaxHeight},
};
constexpr Binding<P2, std::string> kDefaultsTexts[] = {
    {&J::OutDir, &P2::OutDir},
    {&J::Ext, &P2::Ext},
    {&J::PenFile, &P2::PenFile},
    {&J::ShxDir, &P2::ShxDir},
};
constexpr Binding<P2, double> kDefaultsReals[] = {
    {&J::Scale1, &P2::Scale1},
    {&J::Scale2, &P2::Scale2},
};
constexpr Binding<P5, int> kFileTypeInts[] = {
    {&J::DwgSpecial, &P5::DwgSpecial},
    {&J::NoAttr, &P5::NoAttr},
    {&J::IgnoreConstantWidth, &P5::IgnoreConstantWidth},
    {&J::HpglSpecial, &P5::HpglSpecial},
    {&J::CalcompSpecial, &P5::CalcompSpecial},
};
constexpr Binding<P5, std::string> kFileTypeTexts[] = {
    {&J::DwgPenFile, &P5::DwgPenFile},
    {&J::HpglPenFile, &P5::HpglPenFile},
    {&J::CalcompPenFile, &P5::CalcompPenFile},
};
constexpr Binding<P5, double> kFileTypeReals[] = {
    {&J::DwgScale1, &P5::DwgScale1},         {&J::DwgScale2, &P5::DwgScale2},
    {&J::HpglScale1, &P5::HpglScale1},       {&J::HpglScale2, &P5::HpglScale2},
    {&J::CalcompScale1, &P5::CalcompScale1}, {&J::CalcompScale2, &P5::CalcompScale2},
};

// The input types of the polling page, by the main window's type index.
struct InputTypeValues {
    int type;
    int P1::*flag;
    std::string P1::*ext1;
    std::string P1::*ext2;
};
constexpr InputTypeValues kInputTypes[] = {
    {CMainDlg::kDwg, &P1::DWG, &P1::DWGExt1, &P1::DWGExt2},
    {CMainDlg::kHpgl, &P1::HPGL, &P1::HPGLExt1, &P1::HPGLExt2},
    {CMainDlg::kCalcomp, &P1::CALCOMP, &P1::CALCOMPExt1, &P1::CALCOMPExt2},
    {CMainDlg::kOffice, &P1::OFFICE, &P1::OfficeExt1, &P1::OfficeExt2},
    {CMainDlg::kPar, &P1::PAR, &P1::PARExt1, &P1::PARExt2},
    {CMainDlg::kRaster, &P1::RASTER, &P1::RasterExt1, &P1::RasterExt2},
};

}  // namespace

const SettingsSheetModel::TabInfo SettingsSheetModel::kTabs[kTabCount] = {
    {"Settings", 126},
    {"Default values", 127},
    {"File type specific values", 1541},
    {"Scales from DWG files", 1537},
    {"Pen file selection from DWG files", 1538},
};

SettingsSheetModel::SettingsSheetModel()
    : m_pages{&Polling, &Defaults, &FileType, &ScaleRules, &PenRules} {}

void SettingsSheetModel::Activate(int tab) {
    m_active = tab;
    if (!m_opened[tab]) {
        m_opened[tab] = true;
        m_pages[tab]->OnInitDialog();
    }
}

void SettingsSheetModel::Open() {
    Activate(kPollingTab);
}

bool SettingsSheetModel::SelectTab(int tab) {
    if (tab < 0 || tab >= kTabCount) {
        return false;
    }
    if (tab == m_active) {
        return true;
    }
    if (m_active >= 0 && !m_pages[m_active]->OnKillActive()) {
        return false;
    }
    Activate(tab);
    return true;
}

bool SettingsSheetModel::Ok() {
    if (m_active >= 0 && !m_pages[m_active]->OnKillActive()) {
        return false;
    }
    for (int t = 0; t < kTabCount; ++t) {
        if (m_opened[t]) {
            m_pages[t]->OnOK();
        }
    }
    return true;
}

void SettingsSheetModel::FillJobDefaults(const CJobSettings& s) {
    ToPage(kPollingInts, s, Polling);
    ToPage(kDefaultsInts, s, Defaults);
    ToPage(kDefaultsTexts, s, Defaults);
    ToPage(kDefaultsReals, s, Defaults);
    ToPage(kFileTypeInts, s, FileType);
    ToPage(kFileTypeTexts, s, FileType);
    ToPage(kFileTypeReals, s, FileType);
    std::copy(std::begin(s.ScaleRules), std::end(s.ScaleRules), std::begin(ScaleRules.ScaleRules));
    std::copy(std::begin(s.PenRules), std::end(s.PenRules), std::begin(PenRules.PenRules));
}

void SettingsSheetModel::TakeJobDefaults(CJobSettings& s) const {
    FromPage(kPollingInts, Polling, s);
    FromPage(kDefaultsInts, Defaults, s);
    FromPage(kDefaultsTexts, Defaults, s);
    FromPage(kDefaultsReals, Defaults, s);
    FromPage(kFileTypeInts, FileType, s);
    FromPage(kFileTypeTexts, FileType, s);
    FromPage(kFileTypeReals, FileType, s);
    std::copy(std::begin(ScaleRules.ScaleRules), std::end(ScaleRules.ScaleRules),
              std::begin(s.ScaleRules));
    std::copy(std::begin(PenRules.PenRules), std::end(PenRules.PenRules), std::begin(s.PenRules));
}

void SettingsSheetModel::FillFrom(const ISettingsSheet& sheet) {
    Polling.Dir = sheet.Dir;
    Polling.Interval = sheet.Interval;
    for (const InputTypeValues& t : kInputTypes) {
        Polling.*t.flag = sheet.TypeFlags[t.type];
        Polling.*t.ext1 = sheet.Extensions[t.type][0];
        Polling.*t.ext2 = sheet.Extensions[t.type][1];
    }
    Polling.ProcessDir = sheet.ProcessDir;
    Polling.ProcessDirCopyFiles = sheet.ProcessDirCopyFiles;
    Polling.ProcessDirCreateMultiPage = sheet.ProcessDirCreateMultiPage;
    Polling.MaxPages = sheet.MaxPages;
    FillJobDefaults(sheet.Defaults);
}

void SettingsSheetModel::TakeInto(ISettingsSheet& sheet) const {
    sheet.Dir = Polling.Dir;
    sheet.Interval = Polling.Interval;
    for (const InputTypeValues& t : kInputTypes) {
        sheet.TypeFlags[t.type] = Polling.*t.flag;
        sheet.Extensions[t.type][0] = Polling.*t.ext1;
        sheet.Extensions[t.type][1] = Polling.*t.ext2;
    }
    sheet.ProcessDir = Polling.ProcessDir;
    sheet.ProcessDirCopyFiles = Polling.ProcessDirCopyFiles;
    sheet.ProcessDirCreateMultiPage = Polling.ProcessDirCreateMultiPage;
    sheet.MaxPages = Polling.MaxPages;
    TakeJobDefaults(sheet.Defaults);
}
