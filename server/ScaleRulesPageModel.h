// The page "Scales from DWG files" of the settings sheet: the six scale rules, each a
// sentence "n. If <variable> <comparison> <value> and <variable> <comparison> <value> then
// set the scale to 1 : <variable> <sign> <value>". The page shows and collects them only.
#pragma once

#include "server/JobSettings.h"
#include "server/SettingsPageModel.h"

class ScaleRulesPageModel : public SettingsPageModel {
public:
    // The control ids of the scale part of rule n (index n-1).
    struct ScaleIds {
        int var;
        int exp;
        int val;
    };
    static const ScaleIds kScaleIds[kRuleCount];

    // The lists get their items, then the rules go to the controls.
    void OnInitDialog() override;

    ScaleRule ScaleRules[kRuleCount];

protected:
    void DoDataExchange(DataExchange& dx) override;
};
