// The controls of a dialog or page for its rules: each control found by its id below the
// window that holds them, whatever its kind (text box, label, check box, radio button,
// slider, up-down control, choice list).
#pragma once

#include "server/DialogExchange.h"

class wxWindow;

namespace ui {

class CDialogControls : public IDialogControls {
public:
    explicit CDialogControls(wxWindow* root) : m_root(root) {}

    std::string GetText(int id) override;
    void SetText(int id, const std::string& text) override;
    int GetCheck(int id) override;
    void SetCheck(int id, int state) override;
    void SetRange(int id, int low, int high) override;
    int GetPos(int id) override;
    void SetPos(int id, int pos) override;
    void SetItems(int id, const std::vector<std::string>& items) override;
    int GetSelection(int id) override;
    void SetSelection(int id, int index) override;
    std::string GetItemText(int id, int index) override;
    void Enable(int id, bool enable) override;
    bool IsEnabled(int id) override;
    int FocusId() override;
    void SetFocus(int id) override;
    void ShowMessage(const std::string& text, MessageIcon icon) override;

private:
    wxWindow* Find(int id) const;

    wxWindow* m_root;
};

// A message box of the program: its name as the title, an OK button and the icon.
void ShowProgramMessage(wxWindow* owner, const std::string& text, MessageIcon icon);

}  // namespace ui
