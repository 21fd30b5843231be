#include "server/ui/SettingsPage4.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "server/ui/BrowseEdit.h"

namespace ui {

CSettingsPage4::CSettingsPage4(wxWindow* book, PenRulesPageModel& model, IPathPicker& picker)
    : CSettingsPage(book, model) {
    const int gap = Gap();
    LayOutRules([&](wxBoxSizer* column, int i) {
        column->Add(ConditionRow(i + 1, kRuleConditionIds[i]), 0, wxLEFT | wxRIGHT | wxTOP, gap);
        auto* penRow = new wxBoxSizer(wxHORIZONTAL);
        penRow->Add(Label("use the pen file"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
        penRow->Add((new CFileEdit(this, PenRulesPageModel::kPenFileIds[i], picker))->Row(), 1,
                    wxALIGN_CENTER_VERTICAL);
        column->Add(penRow, 0, wxEXPAND | wxALL, gap);
    });
}

}  // namespace ui
