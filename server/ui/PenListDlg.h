// The pen table dialog "Create Pen file": the 255 pens with their widths and colour
// swatches, widths edited in place, pen files opened and saved, and OK keeping the table in
// the application profile. Esc and the close box cancel.
#pragma once

#include <wx/dialog.h>

#include <optional>
#include <string>

#include "server/PenListModel.h"

class wxListCtrl;
class wxListEvent;

namespace ui {

class CPenListDlg : public wxDialog {
public:
    enum {
        kOkId = PenListModel::kOk,
        kSaveId = PenListModel::kSave,
        kOpenId = PenListModel::kOpen,
        kListId = PenListModel::kList
    };

    // Reads the table from the application profile.
    explicit CPenListDlg(wxWindow* owner);

    wxListCtrl* List() const { return m_list; }
    const PenListModel& Model() const { return m_model; }

    // The pen file names offered next by the open and the save picker: the ones chosen
    // last in this run, for every pen table dialog.
    static void ForgetChosenFiles();

private:
    void FillRows();
    void OnEndLabelEdit(wxListEvent& event);
    // The open or save picker for a pen file; the path chosen, or nothing.
    std::optional<std::string> PickPenFile(bool save);
    void OnOpen();
    void OnSave();
    void OnOk();

    PenListModel m_model;
    wxListCtrl* m_list = nullptr;
};

}  // namespace ui
