// What every page of the settings sheet shares: its controls, its values' exchange with
// them, and the steps the sheet drives (opened the first time its tab is shown, left when
// another tab or OK is chosen, OK for every page that was opened).
#pragma once

#include "server/DialogExchange.h"

class SettingsPageModel {
public:
    virtual ~SettingsPageModel() = default;

    // The page's controls; set before the page is opened.
    void Attach(IDialogControls* controls) { m_controls = controls; }
    IDialogControls& Controls() { return *m_controls; }

    // Moves the values to the controls (save false) or back; false when a box was refused.
    bool UpdateData(bool save);

    // The page's window was created: its values go to its controls.
    virtual void OnInitDialog() { UpdateData(false); }
    // The page is left (another tab, or OK while it is active): its values are read and
    // checked; false keeps it active.
    virtual bool OnKillActive() { return UpdateData(true); }
    // OK, for a page that was opened.
    virtual void OnOK() {}
    // A click on a button or check box of the page.
    virtual void OnClicked(int /*id*/) {}

protected:
    virtual void DoDataExchange(DataExchange& dx) = 0;
    // A stop-icon message box.
    void ShowStop(unsigned stringId);

private:
    IDialogControls* m_controls = nullptr;
};
