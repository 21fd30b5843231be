// The settings sheet: five pages in a notebook, OK and Cancel. Leaving a page runs its
// checks, and a failing check keeps the page (the tab change and OK are refused). A page is
// opened the first time its tab is shown; one never opened gives back what it was given.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "server/SettingsSheet.h"
#include "server/SettingsSheetModel.h"
#include "server/ui/DesktopPicker.h"

class wxBookCtrlEvent;
class wxNotebook;

namespace ui {

class CSettingsPage;

// The sheet's window on a model the caller fills and reads.
class CSettingsSheetWindow : public wxDialog {
public:
    enum { kOkId = 1, kCancelId = 2 };

    CSettingsSheetWindow(wxWindow* owner, SettingsSheetModel& model);

    wxNotebook* Book() const { return m_book; }
    CSettingsPage* Page(int tab) const { return m_pages[tab]; }
    // Shows a tab as a click on it does: false when the active page keeps the sheet.
    bool SelectTab(int tab);

private:
    void OnPageChanging(wxBookCtrlEvent& event);
    void PageOpened(int tab);

    SettingsSheetModel& m_model;
    CDesktopPicker m_picker;
    wxNotebook* m_book = nullptr;
    CSettingsPage* m_pages[SettingsSheetModel::kTabCount] = {};
    bool m_openedShown[SettingsSheetModel::kTabCount] = {};
};

// The sheet as the main window's Settings command uses it.
class CSettingsSheet : public ISettingsSheet {
public:
    explicit CSettingsSheet(wxWindow* owner) : m_owner(owner) {}
    bool DoModal() override;

private:
    wxWindow* m_owner;
};

}  // namespace ui
