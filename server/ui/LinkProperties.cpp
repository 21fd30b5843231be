#include "server/ui/LinkProperties.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "resources/StringTable.h"
#include "server/ui/Art.h"

namespace ui {

namespace {

constexpr unsigned kIdsProperties = 128;

}  // namespace

CLinkProperties::CLinkProperties(wxWindow* owner, const wxString& linkText, const wxString& target)
    : wxDialog(owner, wxID_ANY, wxString::FromUTF8(LoadResString(kIdsProperties))) {
    auto* book = new wxNotebook(this, wxID_ANY);
    auto* page = new wxPanel(book);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    const int gap = page->ConvertDialogToPixels(wxSize(7, 7)).x;

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(new wxStaticBitmap(page, wxID_ANY, ArtBitmap("link")), 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxTextCtrl(page, kLinkTextId, linkText, wxDefaultPosition,
                                page->ConvertDialogToPixels(wxSize(180, -1)), wxTE_READONLY);
    head->Add(text, 1, wxLEFT | wxALIGN_CENTER_VERTICAL, gap);
    rows->Add(head, 0, wxEXPAND | wxALL, gap);
    rows->Add(new wxStaticLine(page), 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
    rows->Add(new wxStaticText(page, kAddressLabelId, "Address (URL):"), 0, wxLEFT | wxTOP, gap);
    rows->Add(
        new wxTextCtrl(page, kAddressId, target, wxDefaultPosition, wxDefaultSize, wxTE_READONLY),
        0, wxEXPAND | wxALL, gap);
    page->SetSizer(rows);
    book->AddPage(page, "General", true);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(book, 1, wxEXPAND | wxALL, gap);
    all->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxBOTTOM, gap);
    SetSizerAndFit(all);
    CentreOnParent();
}

}  // namespace ui
