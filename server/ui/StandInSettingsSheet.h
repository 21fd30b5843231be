// The settings sheet until its pages exist: a "Settings" window saying where the settings
// are kept, with OK and Cancel. It gives back every value as it was given.
#pragma once

#include "server/SettingsSheet.h"

class wxWindow;

namespace ui {

class CStandInSettingsSheet : public ISettingsSheet {
public:
    explicit CStandInSettingsSheet(wxWindow* owner) : m_owner(owner) {}
    bool DoModal() override;

private:
    wxWindow* m_owner;
};

}  // namespace ui
