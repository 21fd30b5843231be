// The "Default values" page of the settings sheet: output folder, format and extension,
// resolution, scale, pen file (and the pen table dialog), fonts, drawing options, the
// largest result and what parameter files refer to.
#pragma once

#include "server/DefaultsPageModel.h"
#include "server/ui/SettingsPage.h"

class IPathPicker;

namespace ui {

class CSettingsPage2 : public CSettingsPage {
public:
    CSettingsPage2(wxWindow* book, DefaultsPageModel& model, IPathPicker& picker);

private:
    DefaultsPageModel& m_model;
};

}  // namespace ui
