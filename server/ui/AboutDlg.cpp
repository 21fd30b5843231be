#include "server/ui/AboutDlg.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "server/ui/Art.h"
#include "server/ui/HyperLink.h"

namespace ui {

CAboutDlg::CAboutDlg(wxWindow* owner, const AboutBoxTexts& texts, IDesktopShell& shell)
    : wxDialog(owner, wxID_ANY, "About Kelvo Plotmill(tm)") {
    const int gap = ConvertDialogToPixels(wxSize(7, 7)).x;
    auto* all = new wxBoxSizer(wxHORIZONTAL);
    // The banner along the left edge, its colour carried on to the bottom.
    const wxBitmap bannerPicture = ArtBitmap("about-banner");
    auto* banner = new wxPanel(this, wxID_ANY);
    if (bannerPicture.IsOk()) {
        wxImage image = bannerPicture.ConvertToImage();
        banner->SetBackgroundColour(wxColour(image.GetRed(0, image.GetHeight() - 1),
                                             image.GetGreen(0, image.GetHeight() - 1),
                                             image.GetBlue(0, image.GetHeight() - 1)));
    }
    new wxStaticBitmap(banner, kBannerId, bannerPicture);
    banner->SetMinSize(bannerPicture.IsOk() ? wxSize(bannerPicture.GetWidth(), -1) : wxSize());
    all->Add(banner, 0, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticBitmap(this, kTopPictureId, ArtBitmap("about-top")), 0,
               wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, gap);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(new wxStaticBitmap(this, wxID_ANY, ArtBitmap("icon-32")), 0, wxALIGN_CENTER_VERTICAL);
    auto* product = new wxStaticText(this, kProductId, wxString());
    product->SetLabelText(wxString::FromUTF8(texts.product));
    product->SetFont(product->GetFont().Bold().Larger());
    head->Add(product, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, gap);
    right->Add(head, 0, wxBOTTOM, gap);

    auto* version = new wxBoxSizer(wxHORIZONTAL);
    version->Add(new wxStaticText(this, wxID_ANY, "Version:"), 0, wxRIGHT, gap / 2);
    auto* number = new wxStaticText(this, kVersionId, wxString());
    number->SetLabelText(wxString::FromUTF8(texts.version));
    version->Add(number);
    right->Add(version, 0, wxBOTTOM, gap / 2);
    auto* copyright = new wxStaticText(this, kCopyrightId, wxString());
    copyright->SetLabelText(wxString::FromUTF8(texts.copyright));
    right->Add(copyright, 0, wxBOTTOM, gap);

    for (int group = 0; group < 2; ++group) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8(texts.groups[group]));
        for (int i = 2 * group; i < 2 * group + 2; ++i) {
            const AboutBoxLink& link = texts.links[i];
            m_links[i] =
                new CHyperLink(box->GetStaticBox(), link.id, wxString::FromUTF8(link.text), shell);
            m_links[i]->SetTarget(link.target);
            box->Add(m_links[i], 0, wxALL, gap / 2);
        }
        right->Add(box, 0, wxEXPAND | wxBOTTOM, gap);
    }

    auto* ok = new wxButton(this, kOkId, "OK");
    ok->SetDefault();
    SetAffirmativeId(kOkId);
    SetEscapeId(kOkId);
    right->Add(ok, 0, wxALIGN_RIGHT);

    all->Add(right, 1, wxEXPAND | wxALL, gap);
    SetSizerAndFit(all);
    ok->SetFocus();
    CentreOnParent();
}

}  // namespace ui
