#include "server/ui/ProgressDlg.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace ui {

CProgressDlg::CProgressDlg(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, "Please wait...", wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    const int gap = ConvertDialogToPixels(wxSize(7, 7)).x;
    auto* rows = new wxBoxSizer(wxVERTICAL);
    m_caption = new wxStaticText(this, kCaptionId, wxString(), wxDefaultPosition,
                                 ConvertDialogToPixels(wxSize(279, 17)),
                                 wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    rows->Add(m_caption, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
    m_percent = new wxStaticText(this, kPercentId, CProgressModel::kInitialPercentText);
    rows->Add(m_percent, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, gap / 2);
    m_bar = new wxGauge(this, kProgressId, 100, wxDefaultPosition,
                        ConvertDialogToPixels(wxSize(279, 13)), wxGA_HORIZONTAL | wxGA_SMOOTH);
    rows->Add(m_bar, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(rows);
    // Neither Enter nor Escape ends it; it has no close box, and a close request from the
    // desktop is refused: the work it shows ends it.
    SetEscapeId(wxID_NONE);
    SetAffirmativeId(wxID_NONE);
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        if (event.CanVeto()) {
            event.Veto();
        }
    });
    CentreOnParent();
}

CProgressWindow::~CProgressWindow() {
    Close();
}

bool CProgressWindow::Open() {
    Close();
    m_dialog = new CProgressDlg(m_owner);
    m_dialog->Show();
    m_dialog->Update();
    return true;
}

void CProgressWindow::Close() {
    if (m_dialog != nullptr) {
        m_dialog->Hide();
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
}

bool CProgressWindow::IsOwnerEnabled() {
    return m_owner != nullptr && m_owner->IsEnabled();
}

void CProgressWindow::EnableOwner(bool enable) {
    if (m_owner != nullptr) {
        m_owner->Enable(enable);
    }
}

void CProgressWindow::ShowCaption(const std::string& text) {
    if (m_dialog != nullptr) {
        m_dialog->Caption()->SetLabelText(wxString::FromUTF8(text));
        m_dialog->Update();
    }
}

void CProgressWindow::ShowRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    if (m_dialog != nullptr) {
        const long long span = static_cast<long long>(upper) - lower;
        m_dialog->Bar()->SetRange(static_cast<int>(std::clamp(span, 1LL, 0x7FFFFFFFLL)));
    }
}

void CProgressWindow::ShowPosition(int position) {
    if (m_dialog != nullptr) {
        const long long span = std::max<long long>(static_cast<long long>(m_upper) - m_lower, 1);
        const long long done = static_cast<long long>(position) - m_lower;
        m_dialog->Bar()->SetValue(static_cast<int>(std::clamp(done, 0LL, span)));
    }
}

void CProgressWindow::ShowPercent(int, const std::string& text) {
    if (m_dialog != nullptr) {
        m_dialog->PercentText()->SetLabelText(wxString::FromUTF8(text));
        m_dialog->Layout();
        m_dialog->Update();
    }
}

void CProgressWindow::PumpMessages() {
    if (m_pump) {
        m_pump();
    }
}

}  // namespace ui
