// The "Scales from DWG files" page of the settings sheet: the six scale rules.
#pragma once

#include "server/ScaleRulesPageModel.h"
#include "server/ui/SettingsPage.h"

namespace ui {

class CSettingsPage3 : public CSettingsPage {
public:
    CSettingsPage3(wxWindow* book, ScaleRulesPageModel& model);
};

}  // namespace ui
