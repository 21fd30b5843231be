// What the two rule pages of the settings sheet share: the choice lists of a rule (in
// stored-index order, never sorted) and the controls of the two conditions of each rule.
#pragma once

#include <string>
#include <vector>

#include "server/DialogExchange.h"
#include "server/JobSettings.h"

// "1", "USERI1".."USERI5", "USERR1".."USERR5", "LTSCALE".
const std::vector<std::string>& RuleVariableChoices();
// "=", ">", "<", ">=", "<=", "!=".
const std::vector<std::string>& RuleComparisonChoices();
// "+", "-".
const std::vector<std::string>& RuleSignChoices();

// The control ids of one condition: variable list, comparison list, value box.
struct RuleConditionIds {
    int var;
    int exp;
    int val;
};
// The first and second condition of rule n (index n-1), the same on both pages.
extern const RuleConditionIds kRuleConditionIds[kRuleCount][2];

// Gives the condition lists of every rule their items.
void FillRuleConditionLists(IDialogControls& controls);
// Exchanges one condition: the variable and comparison indexes (-1 no selection) and the
// value (a number box).
void ExchangeRuleCondition(DataExchange& dx, const RuleConditionIds& ids, int& var, int& exp,
                           int& val);
