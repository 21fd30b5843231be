// The about box: the program's pictures, product name, version and copyright from the
// version block, and four hyperlinks to its maker.
#pragma once

#include <wx/dialog.h>

#include "server/AboutBoxModel.h"

class IDesktopShell;

namespace ui {

class CHyperLink;

class CAboutDlg : public wxDialog {
public:
    enum {
        kOkId = 1,
        kTopPictureId = 1035,
        kVersionId = 1149,
        kProductId = 1169,
        kCopyrightId = 1170,
        kBannerId = 1200,
    };

    CAboutDlg(wxWindow* owner, const AboutBoxTexts& texts, IDesktopShell& shell);

    CHyperLink* Link(int index) const { return m_links[index]; }

private:
    CHyperLink* m_links[AboutBoxTexts::kLinkCount] = {};
};

}  // namespace ui
