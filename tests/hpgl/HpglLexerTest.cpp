// Reader of plot files: detection, numbers, mnemonics, escape sequences, progress.
#include <gtest/gtest.h>

#include "HpglTestSupport.h"
#include "tests/support/ReportRecorder.h"

using namespace hpgltest;

TEST(HpglDetect, StartsBehindFirstSemicolonOrIn) {
    struct Case {
        const char* name;
        std::string text;
        int lines;
        int pen;  // pen of the first line
        bool nothingFound;
    } cases[] = {
        {"first command skipped", "SP1;PA0,0;PD10,10;", 1, 0, false},
        {"behind IN of a PJL prologue",
         "\x1b%-12345X@PJL ENTER LANGUAGE=HPGL2\r\nIN;SP2;PA0,0;PD10,0;", 1, 2, false},
        {"IN first", "IN;SP3;PD10,0;", 1, 3, false},
        {"semicolon first", ";SP4;PD10,0;", 1, 4, false},
        {"no semicolon, no IN: all of it", "SP5 PD10,0", 1, 5, true},
        {"escape, no IN, last semicolon", "\x1b.(SP6;PD10,0;", 1, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HpglState s;
        Recorder out;
        Convert(s, c.text, out);
        auto lines = out.Of(Drawn::kLine);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines);
        EXPECT_EQ(lines[0].pen, c.pen);
        EXPECT_EQ(s.nothingFound, c.nothingFound);
    }
}

TEST(HpglNumbers, ParseTable) {
    struct Case {
        std::string text;
        int ok;
        HpglFixed value;
        std::string rest;
        const char* warning;
    } cases[] = {
        {"12;", 1, 12000, ";", nullptr},
        {"-3.5;", 1, -3500, ";", nullptr},
        {".5;", 1, 500, ";", nullptr},
        {"+7;", 1, 7000, ";", nullptr},
        {"1.23456;", 1, 1234, ";", "Extra decimal places skipped."},
        {"1234567;", 0, 0, "7;", "Number out of range."},
        {"999999.999;", 1, 999999999, ";", nullptr},
        {"-A", 0, 0, "A", "Number expected."},
        {"1\r2!3;", 1, 123000, ";", nullptr},
        {"0\r5;", 1, 500, ";", nullptr},
        {"1..5;", 1, 1500, ";", nullptr},
        {"5, 6", 1, 5000, "6", nullptr},
        {"", 0, 0, "", "Number expected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reader r(c.text);
        HpglFixed v = 0;
        EXPECT_EQ(HpglParseNumber(r.state, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        if (c.warning) {
            EXPECT_TRUE(r.Warned(c.warning));
        } else {
            EXPECT_TRUE(r.state.warnings.empty());
        }
        EXPECT_EQ(r.Rest(), c.rest);
    }
}

TEST(HpglNumbers, WholeAndPairs) {
    struct Case {
        std::string text;
        HpglFixed value;
    } wholes[] = {{"-2.5", -3000}, {"-0.5", 0}, {"2.7", 2000}, {"-2", -2000}, {"3", 3000}};
    for (const Case& c : wholes) {
        SCOPED_TRACE(c.text);
        Reader r(c.text);
        HpglFixed v = 0;
        ASSERT_EQ(HpglParseWhole(r.state, &v), 1);
        EXPECT_EQ(v, c.value);
    }
    {
        Reader r("1,-2;");
        HpglPoint p;
        ASSERT_EQ(HpglParseCoordPair(r.state, &p), 1);
        EXPECT_EQ(p.x, 1000);
        EXPECT_EQ(p.y, -2000);
    }
    {
        Reader r("1;");
        HpglPoint p;
        EXPECT_EQ(HpglParseCoordPair(r.state, &p), 0);
        EXPECT_TRUE(r.Warned("Uneven number of coordinates."));
    }
}

TEST(HpglMnemonics, LookupTable) {
    struct Case {
        std::string text;
        const char* row;  // the mnemonic of the row read ("": the illegal commands' row)
        HpglHandler handler;
        bool illegal;
    } cases[] = {
        {"PA", "PA", HpglCmdPA, false},         {"Pu", "PU", HpglCmdPU, false},
        {"P A", "PA", HpglCmdPA, false},        {"pu", "", HpglSkipCommand, true},
        {"CS", "CS", HpglSkipCommand, false},   {"VS", "VS", HpglSkipCommand, false},
        {"OI", "OI", HpglRefuseCommand, false}, {"OW", "OW", HpglRefuseCommand, false},
        {"ZZ", "", HpglSkipCommand, true},      {"XP", "", HpglSkipCommand, true},
        {"P;", "", HpglSkipCommand, true},      {"P", "", HpglSkipCommand, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reader r(c.text);
        const int slot = HpglReadMnemonic(r.state);
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, static_cast<int>(HpglCommands().size()));
        // Illegal commands are answered with slot 0.
        EXPECT_EQ(slot == 0, c.illegal);
        EXPECT_STREQ(HpglCommands()[slot].mnemonic, c.row);
        EXPECT_EQ(HpglCommands()[slot].handler, c.handler);
        EXPECT_EQ(r.state.mnemonicIllegal, c.illegal);
    }
    // All 63 mnemonics are known, each in one row that the look-up finds; nothing else is.
    int known = 0;
    for (char a = 'A'; a <= 'Z'; ++a) {
        for (char b = 'A'; b <= 'Z'; ++b) {
            const int slot = HpglMnemonicSlot(a, b);
            if (slot >= 0) {
                ++known;
                const char* name = HpglCommands()[slot].mnemonic;
                EXPECT_EQ(name[0], a);
                EXPECT_EQ(name[1], b);
            }
        }
    }
    EXPECT_EQ(known, 63);
    EXPECT_EQ(static_cast<int>(HpglCommands().size()), 63 + 1);
}

TEST(HpglMnemonics, SkippedRefusedAndIllegalCommandsInAPlot) {
    struct Case {
        const char* name;
        std::string plot;
        int lines;
        double firstFromX;  // mm, start of the last line
        long errors;        // besides the one for the reader's start
        long illegal;       // the unknown commands the job's log counts
    } cases[] = {
        {"skipped command", "CS0;PU;PD10,0;", 1, 0, 0, 0},
        {"refused command", "OI;PD10,0;", 1, 0, 1, 0},
        {"illegal then legal without terminator", "PD400,0;XPU0,0;PD10,0;", 2, 0, 1, 1},
        {"illegal with its terminator", "P;PD10,0;", 1, 0, 1, 1},
        {"lower case first letter", "PD400,0;pu0,0;PD10,0;", 2, 10, 2, 2},
        {"letter ends parameters", "PD400,0PU0,0PD10,0", 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HpglState s;
        Recorder out;
        Plot(s, c.plot, out);
        auto lines = out.Of(Drawn::kLine);
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines);
        EXPECT_NEAR(lines.back().a.x, c.firstFromX, 1e-9);
        EXPECT_EQ(s.errors - 1, c.errors);
        EXPECT_EQ(s.illegalCommands, c.illegal);
    }
}

TEST(HpglErrors, EchoedOnStandardErrorOnlyWhenAsked) {
    HpglState s;
    EXPECT_FALSE(s.echoErrors);
    for (const bool echo : {false, true}) {
        s.echoErrors = echo;
        testing::internal::CaptureStderr();
        HpglError(s, "Illegal HPGL command.");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  echo ? "ZIDO ERROR: Illegal HPGL command.\n" : "");
    }
    EXPECT_EQ(s.errors, 2);
}

TEST(HpglEscapes, SequencesAreDropped) {
    struct Case {
        const char* name;
        std::string text;
        std::string rest;
        bool warned;
    } cases[] = {
        {"plain device control", "A\x1b.(;B", "AB", false},
        {"terminators after it", "A\x1b.Y;\r\nB", "AB", false},
        {"parameters to colon", "A\x1b.@1;2;3:B", "AB", false},
        {"handshake", "A\x1b.I81;;17:B", "AB", false},
        {"dash takes two bytes", "A\x1b%-1BC", "AC", false},
        {"two in a row", "A\x1b.(\x1b.)B", "AB", false},
        {"unknown", "A\x1b.QB", "AB", true},
        {"colon never comes", "A\x1b.@123;456", "A", false},
        {"cut after ESC", "A\x1b", "A", false},
        {"cut after ESC dot", "A\x1b.", "A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.text);
        EXPECT_EQ(r.Rest(), c.rest);
        EXPECT_EQ(r.Warned("Illegal escape sequence."), c.warned);
    }
}

TEST(HpglProgress, SmallFilesSendNoneLargerOnesRiseTo100) {
    {
        testsupport::ReportRecorder p(testsupport::ReportRecorder::Registration::Manual);
        HpglState s;
        Recorder out;
        Convert(s, ";" + std::string(90, ' ') + "PD10,0;", out, &p);
        EXPECT_TRUE(p.rawProgress.empty());
    }
    std::string big = "IN;SP1;PU0,0;";
    while (big.size() < 5000) {
        big += "PD100,100;PU0,0;";
    }
    testsupport::ReportRecorder p(testsupport::ReportRecorder::Registration::Manual);
    HpglState s;
    Recorder out;
    Convert(s, big, out, &p);
    ASSERT_GE(p.rawProgress.size(), 90u);
    EXPECT_LE(p.rawProgress.size(), 101u);
    for (std::size_t i = 1; i < p.rawProgress.size(); ++i) {
        EXPECT_GE(p.rawProgress[i], p.rawProgress[i - 1]);
    }
    EXPECT_GE(p.rawProgress.back(), 99);
    EXPECT_LE(p.rawProgress.front(), 1);
}
