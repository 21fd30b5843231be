// Scale and pen rules, the split grid and the part names.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "server/JobSettings.h"
#include "server/ScaleRules.h"
#include "server/SplitParts.h"
#include "tests/server/ServerTestSupport.h"

namespace {

struct RuleCase {
    const char* what;
    ScaleRule rule;
    int userI1;
    double userR1;
    double expected;
};

TEST(ScaleRules, Table) {
    const RuleCase cases[] = {
        {"defaults hold: 1 + 0", ScaleRule{}, 0, 0, 1.0},
        {"USERI1 = 100 holds", ScaleRule{0, 100, 1, 0, 1, 0, 0, 5, 1}, 100, 0, 105.0},
        {"USERI1 = 100 fails, rule 2 not set: default", ScaleRule{0, 100, 1, 0, 1, 0, 0, 5, 1}, 99,
         0, 50.0},
        {"negative USERI keeps its sign", ScaleRule{2, 0, 1, 0, 1, 0, 1, 0, 1}, -20, 0, -20.0},
        {"USERR1 - 10", ScaleRule{0, 1, 0, 0, 1, 0, 1, 10, 6}, 0, 5.0, -5.0},
        {"offset index 2 gives 1", ScaleRule{0, 1, 0, 0, 1, 0, 2, 10, 6}, 0, 5.0, 1.0},
        {"b fails", ScaleRule{0, 1, 0, 1, 1, 0, 0, 3, 0}, 0, 0, 50.0},
        {"unknown operator is false", ScaleRule{-1, 1, 0, 0, 1, 0, 0, 3, 0}, 0, 0, 50.0},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        CJobSettings s;
        s.Scale1 = 1;
        s.Scale2 = 50;
        // Rules 2..6 never hold unless the case sets rule 1 to a default.
        for (ScaleRule& r : s.ScaleRules) {
            r.CondExp = 1;  // 1 > 1: false
        }
        s.ScaleRules[0] = c.rule;
        auto script = std::make_shared<FakeScript>();
        script->userI[0] = c.userI1;
        script->userR[0] = c.userR1;
        FakeRasterJob drawing(script);
        EXPECT_DOUBLE_EQ(ScaleFromDwgRules(drawing, s), c.expected);
    }
}

TEST(ScaleRules, ComparisonsVariablesAndUsableScales) {
    EXPECT_TRUE(TestDwgCondition(3, 3, 3));
    EXPECT_TRUE(TestDwgCondition(2, 4, 3));
    EXPECT_TRUE(TestDwgCondition(0.5, 5, 0));
    EXPECT_FALSE(TestDwgCondition(0.5, 0, 0));
    EXPECT_FALSE(TestDwgCondition(1, 6, 1));
    auto script = std::make_shared<FakeScript>();
    script->ltScale = 0.5;
    FakeRasterJob drawing(script);
    EXPECT_DOUBLE_EQ(GetDwgVariable(drawing, 11), 0.5);
    EXPECT_DOUBLE_EQ(GetDwgVariable(drawing, 12), 1.0);
    EXPECT_DOUBLE_EQ(GetDwgVariable(drawing, -1), 1.0);
    EXPECT_FALSE(IsUsableScale(0.0));
    EXPECT_FALSE(IsUsableScale(-5.0));
    EXPECT_FALSE(IsUsableScale(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(IsUsableScale(std::nan("")));
    EXPECT_TRUE(IsUsableScale(50.0));
    CJobSettings s;
    s.PenFile = "general.pen";
    s.PenRules[0].PenFile = "first.pen";
    EXPECT_EQ(PenFileFromDwgRules(drawing, s), "first.pen");
    for (PenRule& r : s.PenRules) {
        r.PCondExp = 5;  // 1 != 1: false
    }
    EXPECT_EQ(PenFileFromDwgRules(drawing, s), "general.pen");
}

struct GridCase {
    const char* what;
    int W, H, TW, TH, O;
    int columns, rows;
    std::vector<std::array<int, 4>> parts;  // xa xb ya yb
};

TEST(SplitGrid, Table) {
    const GridCase cases[] = {
        {"2000 x 1000 mm, tiles 1500",
         2000,
         1000,
         1500,
         1500,
         0,
         2,
         1,
         {{0, 1500, 0, 1000}, {500, 2000, 0, 1000}}},
        {"overlap 100",
         2000,
         1000,
         1500,
         1500,
         100,
         2,
         1,
         {{0, 1500, 0, 1000}, {500, 2000, 0, 1000}}},
        {"image 1000 x 3000 px, tiles 1000, overlap 100",
         1000,
         3000,
         1000,
         1000,
         100,
         1,
         4,
         {{0, 1000, 0, 1000}, {0, 1000, 900, 1900}, {0, 1000, 1800, 2800}, {0, 1000, 2700, 3000}}},
        {"fits one tile", 800, 600, 1500, 1500, 0, 1, 1, {{0, 800, 0, 600}}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        int columns = 0;
        int rows = 0;
        std::string error;
        ASSERT_TRUE(ComputeSplitGrid(true, {c.W, c.H, c.TW, c.TH, c.O}, columns, rows, error));
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        const auto parts = SplitGridParts(columns, rows, {c.W, c.H, c.TW, c.TH, c.O});
        ASSERT_EQ(parts.size(), c.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].number, static_cast<int>(i) + 1);
            EXPECT_EQ((std::array<int, 4>{parts[i].xa, parts[i].xb, parts[i].ya, parts[i].yb}),
                      c.parts[i])
                << i;
        }
    }
    EXPECT_EQ(SplitMmToPixels(100, 254), 1000);
    EXPECT_EQ(SplitMmToPixels(10, 254), 100);
}

TEST(SplitGrid, BadTilesAndHugeGridsAreErrorsBeforeAnyLoop) {
    struct {
        int TW, TH, O;
    } bad[] = {{0, 100, 0}, {100, 0, 0}, {100, 100, 100}, {100, 150, 120}, {100, 100, -1}};
    for (const auto& b : bad) {
        int c = 0;
        int r = 0;
        std::string error;
        EXPECT_FALSE(ComputeSplitGrid(true, {1000, 1000, b.TW, b.TH, b.O}, c, r, error));
        EXPECT_NE(error.find("ERROR"), std::string::npos);
    }
    int c = 0;
    int r = 0;
    std::string error;
    EXPECT_FALSE(ComputeSplitGrid(true, {1000000, 1000000, 2, 2, 1}, c, r, error));
    EXPECT_TRUE(ComputeSplitGrid(false, {1000000, 1000000, 0, 0, 5}, c, r, error));
    EXPECT_EQ(c * r, 1);
}

TEST(SplitNames, ShortAndLongNames) {
    EXPECT_EQ(SplitPartName("/o/", "TESTFILE.DWG", 1, false, "TIF"), "/o/TESTFIL1.TIF");
    EXPECT_EQ(SplitPartName("/o/", "TESTFILE.DWG", 2, true, "TIF"), "/o/TESTFILE2.TIF");
    EXPECT_EQ(SplitPartName("/o/", "TESTFILE.DWG", 10, false, "TIF"), "/o/TESTFI10.TIF");
    EXPECT_EQ(SplitPartName("", "A.B.C", 3, true, "X"), "A.B3.X");
}

}  // namespace
