// The page "Pen file selection from DWG files" of the settings sheet: the six pen-file
// rules, each two conditions and the pen file used when both hold. The page shows and
// collects them only.
#pragma once

#include "server/JobSettings.h"
#include "server/SettingsPageModel.h"

class PenRulesPageModel : public SettingsPageModel {
public:
    // The pen-file box of rule n (index n-1).
    static const int kPenFileIds[kRuleCount];

    // The lists get their items, then the rules go to the controls.
    void OnInitDialog() override;

    PenRule PenRules[kRuleCount];

protected:
    void DoDataExchange(DataExchange& dx) override;
};
