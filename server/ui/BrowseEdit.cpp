#include "server/ui/BrowseEdit.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace ui {

CBrowseEdit::CBrowseEdit(wxWindow* parent, int boxId, BrowseEditModel model, IPathPicker& picker)
    : wxTextCtrl(parent, boxId, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY),
      m_model(std::move(model)),
      m_picker(picker) {
    const int height = GetBestSize().y;
    m_button = new wxButton(parent, BrowseEditModel::kButtonId,
                            wxString::FromUTF8(m_model.ButtonText()), wxDefaultPosition,
                            wxSize(BrowseEditModel::ButtonWidth(height), height), wxBU_EXACTFIT);
    m_button->SetMinSize(wxSize(BrowseEditModel::ButtonWidth(height), height));
    m_button->SetToolTip(wxString::FromUTF8(m_model.ToolTip()));
    m_button->SetCanFocus(false);
    m_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
    // The button comes right after its box in the tab order (it takes no focus itself).
    m_button->MoveAfterInTabOrder(this);
}

wxSizer* CBrowseEdit::Row() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(this, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(m_button, 0, wxEXPAND);
    return row;
}

bool CBrowseEdit::Enable(bool enable) {
    const bool changed = wxTextCtrl::Enable(enable);
    m_button->Enable(enable);
    return changed;
}

void CBrowseEdit::Browse() {
    std::string text = GetValue().utf8_string();
    if (m_model.Browse(text, m_picker)) {
        ChangeValue(wxString::FromUTF8(text));
    }
}

}  // namespace ui
