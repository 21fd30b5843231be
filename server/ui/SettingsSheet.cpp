#include "server/ui/SettingsSheet.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

#include "resources/StringTable.h"
#include "server/ui/SettingsPage1.h"
#include "server/ui/SettingsPage2.h"
#include "server/ui/SettingsPage3.h"
#include "server/ui/SettingsPage4.h"
#include "server/ui/SettingsPage5.h"

namespace ui {

CSettingsSheetWindow::CSettingsSheetWindow(wxWindow* owner, SettingsSheetModel& model)
    : wxDialog(owner, wxID_ANY, wxString::FromUTF8(LoadResString(SettingsSheetModel::kCaptionId))),
      m_model(model),
      m_picker(this) {
    m_book = new wxNotebook(this, wxID_ANY);
    using S = SettingsSheetModel;
    m_pages[S::kPollingTab] = new CSettingsPage1(m_book, model.Polling, m_picker);
    m_pages[S::kDefaultsTab] = new CSettingsPage2(m_book, model.Defaults, m_picker);
    m_pages[S::kFileTypeTab] = new CSettingsPage5(m_book, model.FileType, m_picker);
    m_pages[S::kScaleRulesTab] = new CSettingsPage3(m_book, model.ScaleRules);
    m_pages[S::kPenRulesTab] = new CSettingsPage4(m_book, model.PenRules, m_picker);
    for (int t = 0; t < S::kTabCount; ++t) {
        m_book->AddPage(m_pages[t], wxString::FromUTF8(S::kTabs[t].caption), t == 0);
    }

    auto* ok = new wxButton(this, kOkId, "OK");
    auto* cancel = new wxButton(this, kCancelId, "Cancel");
    ok->SetDefault();
    SetAffirmativeId(kOkId);
    SetEscapeId(kCancelId);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, ConvertDialogToPixels(wxSize(4, 4)).x);
    buttons->Add(cancel);

    const int gap = ConvertDialogToPixels(wxSize(7, 7)).x;
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(m_book, 1, wxEXPAND | wxALL, gap);
    all->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizerAndFit(all);
    CentreOnParent();

    m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CSettingsSheetWindow::OnPageChanging, this);
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_model.Ok()) {
            EndModal(wxID_OK);
        }
    });
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });

    // The sheet opens on its first tab.
    m_model.Open();
    PageOpened(S::kPollingTab);
}

void CSettingsSheetWindow::PageOpened(int tab) {
    if (m_model.Opened(tab) && !m_openedShown[tab]) {
        m_openedShown[tab] = true;
        m_pages[tab]->Opened();
    }
}

void CSettingsSheetWindow::OnPageChanging(wxBookCtrlEvent& event) {
    const int tab = event.GetSelection();
    if (tab == wxNOT_FOUND || !m_model.SelectTab(tab)) {
        event.Veto();
        return;
    }
    PageOpened(tab);
    event.Skip();
}

bool CSettingsSheetWindow::SelectTab(int tab) {
    if (!m_model.SelectTab(tab)) {
        return false;
    }
    PageOpened(tab);
    m_book->ChangeSelection(static_cast<size_t>(tab));
    return true;
}

bool CSettingsSheet::DoModal() {
    SettingsSheetModel model;
    model.FillFrom(*this);
    CSettingsSheetWindow sheet(m_owner, model);
    if (sheet.ShowModal() != wxID_OK) {
        return false;
    }
    model.TakeInto(*this);
    return true;
}

}  // namespace ui
