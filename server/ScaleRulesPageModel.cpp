#include "server/ScaleRulesPageModel.h"

#include "server/RuleChoices.h"

const ScaleRulesPageModel::ScaleIds ScaleRulesPageModel::kScaleIds[kRuleCount] = {
    {1029, 1030, 1031}, {1035, 1036, 1037}, {1041, 1042, 1043},
    {1047, 1048, 1049}, {1053, 1054, 1055}, {1074, 1075, 1076},
};

void ScaleRulesPageModel::OnInitDialog() {
    FillRuleConditionLists(Controls());
    for (const ScaleIds& ids : kScaleIds) {
        Controls().SetItems(ids.var, RuleVariableChoices());
        Controls().SetItems(ids.exp, RuleSignChoices());
    }
    UpdateData(false);
}

void ScaleRulesPageModel::DoDataExchange(DataExchange& dx) {
    for (int i = 0; i < kRuleCount; ++i) {
        ScaleRule& r = ScaleRules[i];
        ExchangeRuleCondition(dx, kRuleConditionIds[i][0], r.CondVar, r.CondExp, r.CondVal);
        ExchangeRuleCondition(dx, kRuleConditionIds[i][1], r.CondVarb, r.CondExpb, r.CondValb);
        dx.Choice(kScaleIds[i].var, r.ScaleVar);
        dx.Choice(kScaleIds[i].exp, r.ScaleExp);
        dx.Int(kScaleIds[i].val, r.ScaleVal);
    }
}
