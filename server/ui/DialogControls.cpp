#include "server/ui/DialogControls.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "server/VersionInfo.h"

namespace ui {

wxWindow* CDialogControls::Find(int id) const {
    return m_root->FindWindow(id);
}

std::string CDialogControls::GetText(int id) {
    wxWindow* w = Find(id);
    if (auto* box = dynamic_cast<wxTextCtrl*>(w)) {
        return box->GetValue().utf8_string();
    }
    if (auto* label = dynamic_cast<wxStaticText*>(w)) {
        return label->GetLabelText().utf8_string();
    }
    return {};
}

void CDialogControls::SetText(int id, const std::string& text) {
    wxWindow* w = Find(id);
    if (auto* box = dynamic_cast<wxTextCtrl*>(w)) {
        box->ChangeValue(wxString::FromUTF8(text));
    } else if (auto* label = dynamic_cast<wxStaticText*>(w)) {
        label->SetLabelText(wxString::FromUTF8(text));
    }
}

int CDialogControls::GetCheck(int id) {
    wxWindow* w = Find(id);
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        return check->GetValue() ? 1 : 0;
    }
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        return radio->GetValue() ? 1 : 0;
    }
    return 0;
}

void CDialogControls::SetCheck(int id, int state) {
    wxWindow* w = Find(id);
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        check->SetValue(state != 0);
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        // A group keeps one button checked: clearing one is done by checking another.
        if (state != 0) {
            radio->SetValue(true);
        }
    }
}

void CDialogControls::SetRange(int id, int low, int high) {
    wxWindow* w = Find(id);
    if (auto* slider = dynamic_cast<wxSlider*>(w)) {
        slider->SetRange(low, high);
    } else if (auto* spin = dynamic_cast<wxSpinButton*>(w)) {
        spin->SetRange(low, high);
    }
}

int CDialogControls::GetPos(int id) {
    wxWindow* w = Find(id);
    if (auto* slider = dynamic_cast<wxSlider*>(w)) {
        return slider->GetValue();
    }
    if (auto* spin = dynamic_cast<wxSpinButton*>(w)) {
        return spin->GetValue();
    }
    return 0;
}

void CDialogControls::SetPos(int id, int pos) {
    wxWindow* w = Find(id);
    if (auto* slider = dynamic_cast<wxSlider*>(w)) {
        slider->SetValue(std::clamp(pos, slider->GetMin(), slider->GetMax()));
    } else if (auto* spin = dynamic_cast<wxSpinButton*>(w)) {
        spin->SetValue(std::clamp(pos, spin->GetMin(), spin->GetMax()));
    }
}

void CDialogControls::SetItems(int id, const std::vector<std::string>& items) {
    if (auto* choice = dynamic_cast<wxChoice*>(Find(id))) {
        wxArrayString texts;
        for (const std::string& item : items) {
            texts.Add(wxString::FromUTF8(item));
        }
        choice->Set(texts);
    }
}

int CDialogControls::GetSelection(int id) {
    auto* choice = dynamic_cast<wxChoice*>(Find(id));
    return choice != nullptr ? choice->GetSelection() : -1;
}

void CDialogControls::SetSelection(int id, int index) {
    if (auto* choice = dynamic_cast<wxChoice*>(Find(id))) {
        const bool valid = index >= 0 && index < static_cast<int>(choice->GetCount());
        choice->SetSelection(valid ? index : wxNOT_FOUND);
    }
}

std::string CDialogControls::GetItemText(int id, int index) {
    auto* choice = dynamic_cast<wxChoice*>(Find(id));
    if (choice == nullptr || index < 0 || index >= static_cast<int>(choice->GetCount())) {
        return {};
    }
    return choice->GetString(index).utf8_string();
}

void CDialogControls::Enable(int id, bool enable) {
    if (wxWindow* w = Find(id)) {
        w->Enable(enable);
    }
}

bool CDialogControls::IsEnabled(int id) {
    wxWindow* w = Find(id);
    return w != nullptr && w->IsThisEnabled();
}

int CDialogControls::FocusId() {
    for (wxWindow* w = wxWindow::FindFocus(); w != nullptr; w = w->GetParent()) {
        if (w->GetParent() == nullptr) {
            break;
        }
        if (m_root->FindWindow(w->GetId()) == w) {
            return w->GetId();
        }
    }
    return 0;
}

void CDialogControls::SetFocus(int id) {
    if (wxWindow* w = Find(id)) {
        w->SetFocus();
    }
}

void CDialogControls::ShowMessage(const std::string& text, MessageIcon icon) {
    ShowProgramMessage(m_root, text, icon);
}

void ShowProgramMessage(wxWindow* owner, const std::string& text, MessageIcon icon) {
    wxMessageBox(wxString::FromUTF8(text),
                 wxString::FromUTF8(CVersionInfo().GetValue("ProductName")),
                 wxOK | (icon == MessageIcon::Stop ? wxICON_STOP : wxICON_WARNING),
                 wxGetTopLevelParent(owner));
}

}  // namespace ui
