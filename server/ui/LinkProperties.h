// The properties of a hyperlink: a sheet "Properties" with one page "General" showing the
// link's text and its address, read-only.
#pragma once

#include <wx/dialog.h>

namespace ui {

class CLinkProperties : public wxDialog {
public:
    // Control ids of the page.
    enum { kLinkTextId = 1151, kAddressLabelId = 1006, kAddressId = 1007 };

    CLinkProperties(wxWindow* owner, const wxString& linkText, const wxString& target);
};

}  // namespace ui
