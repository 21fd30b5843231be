#include "server/ui/StandInSettingsSheet.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "resources/StringTable.h"

namespace ui {

namespace {

constexpr unsigned kIdsSettings = 125;

}  // namespace

bool CStandInSettingsSheet::DoModal() {
    wxDialog sheet(m_owner, wxID_ANY, wxString::FromUTF8(LoadResString(kIdsSettings)));
    const int gap = sheet.ConvertDialogToPixels(wxSize(7, 7)).x;
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* note = new wxStaticText(
        &sheet, wxID_ANY,
        wxString::FromUTF8("The settings pages are not part of this version. The settings are "
                           "kept in " +
                           Defaults.IniPath +
                           "; edit that file while Plotmill is not running, or press OK to "
                           "save the current job defaults into it."));
    note->Wrap(sheet.ConvertDialogToPixels(wxSize(220, 0)).x);
    rows->Add(note, 0, wxALL, gap);
    rows->Add(sheet.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxBOTTOM, gap);
    sheet.SetSizerAndFit(rows);
    sheet.CentreOnParent();
    return sheet.ShowModal() == wxID_OK;
}

}  // namespace ui
