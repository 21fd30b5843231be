#include "server/ui/DesktopShell.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace ui {

bool CDesktopShell::OpenAddress(const std::string& address) {
    const wxLogNull quiet;  // a failure is not shown
    return wxLaunchDefaultBrowser(wxString::FromUTF8(address), wxBROWSER_NOBUSYCURSOR);
}

bool CDesktopShell::CopyText(const std::string& text) {
    const wxLogNull quiet;
    wxClipboardLocker lock;
    if (!lock) {
        return false;
    }
    const bool copied = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    // The text stays on the clipboard after the program has ended, where the desktop keeps
    // clipboards.
    wxTheClipboard->Flush();
    return copied;
}

std::filesystem::path CDesktopShell::DesktopFolder() {
    const wxString folder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop);
    return std::filesystem::path(folder.utf8_string());
}

}  // namespace ui
