// The "Settings" page of the settings sheet: polling directory, interval, input types and
// their extensions, sub-directories and multi-page output, splitting of large results.
#pragma once

#include <wx/timer.h>

#include "server/PollingPageModel.h"
#include "server/ui/SettingsPage.h"

class IPathPicker;

namespace ui {

class CSettingsPage1 : public CSettingsPage {
public:
    CSettingsPage1(wxWindow* book, PollingPageModel& model, IPathPicker& picker);

    // The tooltips, and the timer that keeps the slider labels up to date.
    void Opened() override;

private:
    PollingPageModel& m_model;
    wxTimer m_labelTimer;
};

}  // namespace ui
