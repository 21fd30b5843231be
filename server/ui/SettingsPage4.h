// The "Pen file selection from DWG files" page of the settings sheet: the six pen-file
// rules.
#pragma once

#include "server/PenRulesPageModel.h"
#include "server/ui/SettingsPage.h"

class IPathPicker;

namespace ui {

class CSettingsPage4 : public CSettingsPage {
public:
    CSettingsPage4(wxWindow* book, PenRulesPageModel& model, IPathPicker& picker);
};

}  // namespace ui
