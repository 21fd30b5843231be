// What the pages of the settings sheet share: a panel in the sheet's notebook bound to its
// page model through its controls, and the makers of the controls the pages are built of
// (created in tab order; captions with their accelerators).
#pragma once

#include <wx/panel.h>

#include <functional>

#include "server/RuleChoices.h"
#include "server/SettingsPageModel.h"
#include "server/ui/DialogControls.h"

class wxBoxSizer;
class wxCheckBox;
class wxChoice;
class wxSpinButton;
class wxStaticText;
class wxTextCtrl;

namespace ui {

class CSettingsPage : public wxPanel {
public:
    CSettingsPage(wxWindow* book, SettingsPageModel& model);

    SettingsPageModel& Model() { return m_model; }
    // Called once the page's model has opened it (its values are in its controls).
    virtual void Opened() {}

protected:
    // Dialog units of the page.
    wxSize Dlu(int x, int y) const { return ConvertDialogToPixels(wxSize(x, y)); }
    int Gap() const { return Dlu(4, 4).x; }

    wxStaticText* Label(const wxString& text, int id = wxID_STATIC);
    wxCheckBox* Check(int id, const wxString& text);
    // A box of at most three characters, typed letters turned to capitals, centred.
    wxTextCtrl* ExtensionBox(int id);
    // A box that takes digits only; style adds the alignment.
    wxTextCtrl* DigitsBox(int id, int widthDlu, long style);
    // A box for any text; style adds the alignment.
    wxTextCtrl* TextBox(int id, int widthDlu, long style = 0);
    // An up-down control that steps the number in its box.
    wxSpinButton* UpDown(int id, wxTextCtrl* buddy);
    // A select-only list, its items kept in the order given.
    wxChoice* ChoiceList(int id, int widthDlu);
    // The two conditions of rule n of a rule page: "n. If", variable, comparison, value,
    // "and", variable, comparison, value.
    wxBoxSizer* ConditionRow(int n, const RuleConditionIds (&conditions)[2]);
    // The page's six rules one below the other, separated by horizontal rules; addRule adds
    // rule index i to the column.
    void LayOutRules(const std::function<void(wxBoxSizer* column, int i)>& addRule);

    CDialogControls m_controls;

private:
    SettingsPageModel& m_model;
};

}  // namespace ui
