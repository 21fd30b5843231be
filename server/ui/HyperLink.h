// A hyperlink label: underlined text in the colour of its state, a hand cursor, opened by
// a click, with a shortcut menu (open, copy, add to the desktop, properties). The rules
// are CHyperLinkModel's; this class draws them and passes the mouse and menu on.
#pragma once

#include <wx/control.h>

#include "server/HyperLinkModel.h"

namespace ui {

class CHyperLink : public wxControl {
public:
    // shell: the desktop the link opens through; it must outlive the control.
    CHyperLink(wxWindow* parent, wxWindowID id, const wxString& text, IDesktopShell& shell);

    void SetTarget(const std::string& target) { m_model.SetTarget(target); }
    const CHyperLinkModel& Model() const { return m_model; }

    // Runs a command of the shortcut menu.
    void RunCommand(CHyperLinkModel::Command command);

    bool AcceptsFocusFromKeyboard() const override { return true; }

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnFocus(wxFocusEvent& event);
    void Redraw();
    wxFont LinkFont() const;

    IDesktopShell& m_shell;
    CHyperLinkModel m_model;
};

}  // namespace ui
