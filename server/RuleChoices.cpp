#include "server/RuleChoices.h"

const std::vector<std::string>& RuleVariableChoices() {
    static const std::vector<std::string> items = {
        "1",      "USERI1", "USERI2", "USERI3", "USERI4", "USERI5",
        "USERR1", "USERR2", "USERR3", "USERR4", "USERR5", "LTSCALE",
    };
    return items;
}

const std::vector<std::string>& RuleComparisonChoices() {
    static const std::vector<std::string> items = {"=", ">", "<", ">=", "<=", "!="};
    return items;
}

const std::vector<std::string>& RuleSignChoices() {
    static const std::vector<std::string> items = {"+", "-"};
    return items;
}

const RuleConditionIds kRuleConditionIds[kRuleCount][2] = {
    {{1026, 1027, 1028}, {1056, 1057, 1058}}, {{1032, 1033, 1034}, {1059, 1060, 1061}},
    {{1038, 1039, 1040}, {1062, 1063, 1064}}, {{1044, 1045, 1046}, {1065, 1066, 1067}},
    {{1050, 1051, 1052}, {1068, 1069, 1070}}, {{1071, 1072, 1073}, {1077, 1078, 1079}},
};

void FillRuleConditionLists(IDialogControls& controls) {
    for (const auto& rule : kRuleConditionIds) {
        for (const RuleConditionIds& cond : rule) {
            controls.SetItems(cond.var, RuleVariableChoices());
            controls.SetItems(cond.exp, RuleComparisonChoices());
        }
    }
}

void ExchangeRuleCondition(DataExchange& dx, const RuleConditionIds& ids, int& var, int& exp,
                           int& val) {
    dx.Choice(ids.var, var);
    dx.Choice(ids.exp, exp);
    dx.Int(ids.val, val);
}
