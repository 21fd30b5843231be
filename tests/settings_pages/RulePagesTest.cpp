#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/StringTable.h"
#include "server/PenRulesPageModel.h"
#include "server/RuleChoices.h"
#include "server/ScaleRulesPageModel.h"
#include "tests/settings_pages/MemoryControls.h"

namespace {

TEST(RulePages, TheListsKeepTheirStoredOrder) {
    ScaleRulesPageModel page;
    MemoryControls c;
    page.Attach(&c);
    page.OnInitDialog();
    const std::vector<std::string> vars = {"1",      "USERI1", "USERI2", "USERI3",
                                           "USERI4", "USERI5", "USERR1", "USERR2",
                                           "USERR3", "USERR4", "USERR5", "LTSCALE"};
    const std::vector<std::string> comparisons = {"=", ">", "<", ">=", "<=", "!="};
    for (int i = 0; i < kRuleCount; ++i) {
        for (const RuleConditionIds& cond : kRuleConditionIds[i]) {
            EXPECT_EQ(c.items[cond.var], vars);
            EXPECT_EQ(c.items[cond.exp], comparisons);
        }
        EXPECT_EQ(c.items[ScaleRulesPageModel::kScaleIds[i].var], vars);
        EXPECT_EQ(c.items[ScaleRulesPageModel::kScaleIds[i].exp],
                  (std::vector<std::string>{"+", "-"}));
    }
}

TEST(RulePages, ScaleRulesGoToTheControlsAndBack) {
    ScaleRulesPageModel page;
    MemoryControls c;
    page.Attach(&c);
    page.ScaleRules[0] = {5, 0, 11, 1, 7, 6, 1, 250, 3};
    page.ScaleRules[5] = {6, 12, 12, -1, 9, 12, 2, 0, -1};  // indexes without an entry
    page.OnInitDialog();
    const RuleConditionIds& first = kRuleConditionIds[0][0];
    EXPECT_EQ(c.GetSelection(first.var), 11);
    EXPECT_EQ(c.GetItemText(first.var, 11), "LTSCALE");
    EXPECT_EQ(c.GetSelection(first.exp), 5);
    EXPECT_EQ(c.texts[first.val], "0");
    EXPECT_EQ(c.GetSelection(ScaleRulesPageModel::kScaleIds[0].exp), 1);
    EXPECT_EQ(c.texts[ScaleRulesPageModel::kScaleIds[0].val], "250");

    ASSERT_TRUE(page.OnKillActive());
    const ScaleRule& r0 = page.ScaleRules[0];
    EXPECT_EQ((std::vector<int>{r0.CondExp, r0.CondVal, r0.CondVar, r0.CondExpb, r0.CondValb,
                                r0.CondVarb, r0.ScaleExp, r0.ScaleVal, r0.ScaleVar}),
              (std::vector<int>{5, 0, 11, 1, 7, 6, 1, 250, 3}));
    // A list without a selection stores -1.
    const ScaleRule& r5 = page.ScaleRules[5];
    EXPECT_EQ((std::vector<int>{r5.CondExp, r5.CondVar, r5.CondExpb, r5.CondVarb, r5.ScaleExp,
                                r5.ScaleVar}),
              (std::vector<int>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(r5.CondVal, 12);
    EXPECT_EQ(r5.CondValb, 9);

    // Choosing "-" stores 1; choosing LTSCALE stores 11.
    c.SetSelection(ScaleRulesPageModel::kScaleIds[2].exp, 1);
    c.SetSelection(kRuleConditionIds[2][1].var, 11);
    ASSERT_TRUE(page.OnKillActive());
    EXPECT_EQ(page.ScaleRules[2].ScaleExp, 1);
    EXPECT_EQ(page.ScaleRules[2].CondVarb, 11);
}

TEST(RulePages, AnEmptyValueBoxIsRefusedWithTheNumberMessage) {
    PenRulesPageModel page;
    MemoryControls c;
    page.Attach(&c);
    page.PenRules[3].PenFile = "/pens/rule4.pen";
    page.OnInitDialog();
    EXPECT_EQ(c.texts[PenRulesPageModel::kPenFileIds[3]], "/pens/rule4.pen");
    const int box = kRuleConditionIds[4][1].val;
    c.texts[box] = "";
    EXPECT_FALSE(page.OnKillActive());
    EXPECT_EQ(c.TakeMessages(), std::vector<std::string>{LoadResString(61700)});
    EXPECT_EQ(c.focus, box);
    EXPECT_EQ(page.PenRules[4].PCondValb, 1);
    // 0 is a value like any other; an empty pen file box stores an empty pen file.
    c.texts[box] = "0";
    c.texts[PenRulesPageModel::kPenFileIds[3]] = "";
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(page.PenRules[4].PCondValb, 0);
    EXPECT_EQ(page.PenRules[3].PenFile, "");
}

}  // namespace
