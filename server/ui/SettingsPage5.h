// The "File type specific values" page of the settings sheet: a pen file and scale of
// their own for DWG/DXF, HPGL and Calcomp inputs, and two drawing options.
#pragma once

#include "server/FileTypePageModel.h"
#include "server/ui/SettingsPage.h"

class IPathPicker;

namespace ui {

class CSettingsPage5 : public CSettingsPage {
public:
    CSettingsPage5(wxWindow* book, FileTypePageModel& model, IPathPicker& picker);
};

}  // namespace ui
