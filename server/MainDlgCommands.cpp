// The Settings button and the window menu of the main window: the settings sheet on the
// current values, with what OK takes back, and the about box.
#include "platform/Paths.h"
#include "platform/ProfileText.h"
#include "resources/StringTable.h"
#include "server/HeaderTexts.h"
#include "server/MainDlg.h"
#include "server/MainView.h"
#include "server/SettingsSheet.h"

namespace {

constexpr unsigned kIdsNotMultiPage = 145;

std::string Trimmed(const std::string& text) {
    return std::string(platform::profile::Trim(text));
}

// An output or font folder as OK takes it back: trimmed and ending with a separator. An
// empty folder stays empty: "/" would name the root of the file system here.
std::string FolderSetting(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    return trimmed.empty() ? trimmed : platform::EnsureTrailingSeparator(trimmed);
}

}  // namespace

void CMainDlg::FillSheet(ISettingsSheet& sheet) {
    sheet.Dir = PollDir;
    sheet.Interval = Interval;
    for (int t = 0; t < kTypeCount; ++t) {
        sheet.TypeFlags[t] = TypeFlags[t];
        sheet.Extensions[t][0] = Extensions[t][0];
        sheet.Extensions[t][1] = Extensions[t][1];
    }
    sheet.ProcessDir = ProcessDir;
    sheet.ProcessDirCopyFiles = ProcessDirCopyFiles;
    sheet.ProcessDirCreateMultiPage = ProcessDirCreateMultiPage;
    sheet.MaxPages = MaxPages;
    sheet.Defaults.Copy(m_defaults);
    sheet.Defaults.IniPath = m_defaults.IniPath;
}

void CMainDlg::TakeSheet(ISettingsSheet& sheet) {
    Interval = sheet.Interval;
    PollDir = PollDirSetting(sheet.Dir);
    for (int t = 0; t < kTypeCount; ++t) {
        TypeFlags[t] = sheet.TypeFlags[t];
        // Not cut to three characters here: the next start does that.
        Extensions[t][0] = Trimmed(sheet.Extensions[t][0]);
        Extensions[t][1] = Trimmed(sheet.Extensions[t][1]);
    }
    ProcessDir = sheet.ProcessDir;
    ProcessDirCopyFiles = sheet.ProcessDirCopyFiles;
    ProcessDirCreateMultiPage = sheet.ProcessDirCreateMultiPage;
    MaxPages = sheet.MaxPages;
}

void CMainDlg::OnSettings() {
    if (m_view == nullptr || IsWorking()) {
        return;
    }
    // No scan pass runs while the sheet is open.
    const int wasPolling = m_polling;
    m_polling = 0;
    UpdatePollTimer();
    for (;;) {
        std::unique_ptr<ISettingsSheet> sheet = m_view->NewSettingsSheet();
        FillSheet(*sheet);
        if (!sheet->DoModal()) {
            sheet.reset();
            m_polling = wasPolling;
            UpdatePollTimer();
            return;
        }
        if (sheet->ProcessDir != 0 && sheet->ProcessDirCreateMultiPage != 0 &&
            !IsMultiPageFormat(sheet->Defaults.Format)) {
            // The edits of the refused sheet are dropped: the next one starts from ours.
            m_view->ShowError(LoadResString(kIdsNotMultiPage));
            continue;
        }
        TakeSheet(*sheet);
        m_polling = wasPolling;
        UpdatePollTimer();

        const int rotate = m_defaults.Rotate;
        const int sleepPdf = m_defaults.SleepPDF;
        const int joinPdf = m_defaults.JoinPDF;
        m_defaults.Copy(sheet->Defaults);
        m_defaults.Rotate = rotate;
        m_defaults.SleepPDF = sleepPdf;
        m_defaults.JoinPDF = joinPdf;
        m_defaults.OutDir = FolderSetting(m_defaults.OutDir);
        m_defaults.ShxDir = FolderSetting(m_defaults.ShxDir);
        m_defaults.Ext = Trimmed(m_defaults.Ext);
        sheet.reset();
        // [Polling] is written when the window ends, not here.
        m_defaults.SaveDefaults();
        return;
    }
}

bool CMainDlg::OnSysCommand(unsigned id) {
    if ((id & ~0xFu) != kAboutCommand) {
        return false;
    }
    if (m_view != nullptr) {
        m_view->ShowAboutBox();
    }
    return true;
}
