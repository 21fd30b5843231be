#include "server/DialogExchange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "resources/StringTable.h"
#include "tests/settings_pages/MemoryControls.h"

namespace {

TEST(DialogNumbers, IntegerBoxesTakeOnlyAWholeNumber) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"10", true, 10},
        {"  42 ", true, 42},
        {"-7", true, -7},
        {"+3", true, 3},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"1.5", false, 0},
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int value = -12345;
        EXPECT_EQ(ParseDialogInt(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -12345) << '"' << c.text << '"';
    }
}

TEST(DialogNumbers, RealBoxesTakeOnlyAFiniteNumberWithAPoint) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1", true, 1.0},    {" 2.5 ", true, 2.5}, {"-0.125", true, -0.125}, {"+4", true, 4.0},
        {"1e3", true, 1000}, {".5", true, 0.5},    {"", false, 0},           {"1,5", false, 0},
        {"abc", false, 0},   {"inf", false, 0},    {"nan", false, 0},        {"1e999", false, 0},
        {"+-1", false, 0},
    };
    for (const Case& c : cases) {
        double value = -1.0;
        EXPECT_EQ(ParseDialogReal(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -1.0) << '"' << c.text << '"';
    }
}

TEST(DialogNumbers, RealsAreShownInTheShortestTextThatReadsBackTheSame) {
    EXPECT_EQ(FormatDialogReal(1.0), "1");
    EXPECT_EQ(FormatDialogReal(2.5), "2.5");
    EXPECT_EQ(FormatDialogReal(0.001), "0.001");
    for (double v : {40.125, 1234567890.123456, 0.1 + 0.2, 1e-7, 123456.000001}) {
        double back = 0;
        ASSERT_TRUE(ParseDialogReal(FormatDialogReal(v), back)) << v;
        EXPECT_EQ(back, v);
    }
}

TEST(DataExchange, ASaveStopsAtTheFirstRefusedBoxWithItsMessageAndFocus) {
    MemoryControls c;
    c.texts = {{1, "12"}, {2, ""}, {3, "7"}, {4, "long text"}};
    int a = 0, b = 5, d = 0;
    std::string e = "kept";
    DataExchange dx(c, true);
    dx.Int(1, a);
    dx.Int(2, b);
    dx.Int(3, d);
    dx.Text(4, e, 3);
    EXPECT_TRUE(dx.Failed());
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 5);  // keeps what it held
    EXPECT_EQ(d, 0);  // not read after the refusal
    EXPECT_EQ(e, "kept");
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0].text, LoadResString(61700));
    EXPECT_EQ(c.focus, 2);
}

TEST(DataExchange, RangesLengthsRadiosAndChoices) {
    MemoryControls c;
    int dpi = 300;
    c.texts[1] = "19";
    DataExchange range(c, true);
    range.IntInRange(1, dpi, 20, 9999);
    EXPECT_TRUE(range.Failed());
    EXPECT_EQ(c.TakeMessages(), std::vector<std::string>{"The value must be between 20 and 9999!"});

    std::string ext = "OUT";
    c.texts[2] = "TIFF";
    DataExchange length(c, true);
    length.Text(2, ext, 3);
    EXPECT_TRUE(length.Failed());
    EXPECT_EQ(ext, "OUT");
    EXPECT_EQ(c.TakeMessages(),
              std::vector<std::string>{"The text can not be longer than 3 characters!"});
    c.texts[2] = "\xc3\x84\xc3\x96\xc3\x9c";  // three letters, six bytes
    DataExchange letters(c, true);
    letters.Text(2, ext, 3);
    EXPECT_FALSE(letters.Failed());

    int view = 1;
    DataExchange load(c, false);
    load.Radio({10, 11, 12}, view);
    EXPECT_EQ(c.checks[10], 0);
    EXPECT_EQ(c.checks[11], 1);
    c.checks[11] = 0;
    DataExchange none(c, true);
    none.Radio({10, 11, 12}, view);
    EXPECT_EQ(view, -1);

    c.items[20] = {"a", "b"};
    int sel = 5;
    DataExchange loadChoice(c, false);
    loadChoice.Choice(20, sel);
    EXPECT_EQ(c.GetSelection(20), -1);
    DataExchange saveChoice(c, true);
    saveChoice.Choice(20, sel);
    EXPECT_EQ(sel, -1);
}

}  // namespace
