#include "server/PenRulesPageModel.h"

#include "server/RuleChoices.h"

const int PenRulesPageModel::kPenFileIds[kRuleCount] = {1029, 1010, 1012, 1013, 1014, 1015};

void PenRulesPageModel::OnInitDialog() {
    FillRuleConditionLists(Controls());
    UpdateData(false);
}

void PenRulesPageModel::DoDataExchange(DataExchange& dx) {
    for (int i = 0; i < kRuleCount; ++i) {
        PenRule& r = PenRules[i];
        ExchangeRuleCondition(dx, kRuleConditionIds[i][0], r.PCondVar, r.PCondExp, r.PCondVal);
        ExchangeRuleCondition(dx, kRuleConditionIds[i][1], r.PCondVarb, r.PCondExpb, r.PCondValb);
        dx.Text(kPenFileIds[i], r.PenFile, kMaxPathChars);
    }
}
