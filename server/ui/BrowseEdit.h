// A read-only folder or file box with a "..." button at its right end that opens the
// desktop's picker; the chosen path replaces the box's text, a cancelled picker leaves it.
// The button is as high as the box, 8/10 of it wide, not a tab stop, and follows the box's
// enabled state.
#pragma once

#include <wx/textctrl.h>

#include "server/BrowseEditModel.h"

class wxButton;
class wxSizer;

namespace ui {

class CBrowseEdit : public wxTextCtrl {
public:
    // The box (id boxId) and its button (id 100), both children of parent; picker: the
    // pickers to open (they must outlive the box).
    CBrowseEdit(wxWindow* parent, int boxId, BrowseEditModel model, IPathPicker& picker);

    // The box and its button side by side, for the page's layout.
    wxSizer* Row();
    wxButton* Button() const { return m_button; }
    const BrowseEditModel& Model() const { return m_model; }

    bool Enable(bool enable = true) override;
    // The button's click.
    void Browse();

private:
    BrowseEditModel m_model;
    IPathPicker& m_picker;
    wxButton* m_button = nullptr;
};

// A polling, output or font folder box.
class CFolderEdit : public CBrowseEdit {
public:
    CFolderEdit(wxWindow* parent, int boxId, IPathPicker& picker)
        : CBrowseEdit(parent, boxId, BrowseEditModel::Folder(), picker) {}
};

// A pen file box.
class CFileEdit : public CBrowseEdit {
public:
    CFileEdit(wxWindow* parent, int boxId, IPathPicker& picker)
        : CBrowseEdit(parent, boxId, BrowseEditModel::PenFile(), picker) {}
};

}  // namespace ui
