// Coordinate system and set-up commands: PS, IP, IR, IW, SC, RO, DF, IN.
#include <gtest/gtest.h>

#include "HpglTestSupport.h"
#include "engine/hpgl/HpglCommands.h"
#include "engine/hpgl/HpglUnits.h"

using namespace hpgltest;

namespace {

struct PlotRun {
    HpglState s;
    Recorder out;
    explicit PlotRun(const std::string& plot) { Plot(s, plot, out); }
    HpglPlotterPoint ToPlotter(HpglFixed x, HpglFixed y) {
        return HpglToPlotter(s, HpglPoint{x, y});
    }
};

}  // namespace

TEST(HpglSetup, PageAndScalingPoints) {
    struct Case {
        const char* plot;
        HpglPoint p1, p2;
    } cases[] = {
        {"", {0, 0}, {475600000, 336400000}},
        {"PS1000,2000;", {0, 0}, {2000000, 1000000}},
        {"PS2000;", {0, 0}, {2000000, 336400000}},
        {"PS1000,2000;PS;", {0, 0}, {475600000, 336400000}},
        {"IP1000,1000;", {1000000, 1000000}, {476600000, 337400000}},
        {"IP1,2,3,4;", {1000, 2000}, {3000, 4000}},
        {"IP1,2,3,4;IP;", {0, 0}, {475600000, 336400000}},
        {"IP1,2,3;", {1000, 2000}, {475601000, 336402000}},
        {"IR50,50;", {23780000, 16820000}, {499380000, 353220000}},
        {"IR0,0,100,100;", {0, 0}, {47560000, 33640000}},
        {"RO90;IP;", {0, 0}, {336400000, 475600000}},
        {"RO90;IR0,0,50,50;", {0, 0}, {16820000, 23780000}},
        // P1 equal to P2: P2 moves one plotter unit away in each direction.
        {"IP100,100,100,100;", {100000, 100000}, {101000, 101000}},
        {"IP100,100,100,200;", {100000, 100000}, {101000, 200000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        PlotRun r(c.plot);
        EXPECT_EQ(r.s.p1.x, c.p1.x);
        EXPECT_EQ(r.s.p1.y, c.p1.y);
        EXPECT_EQ(r.s.p2.x, c.p2.x);
        EXPECT_EQ(r.s.p2.y, c.p2.y);
    }
}

TEST(HpglSetup, UserScaling) {
    struct Case {
        const char* plot;
        bool scaling;
        HpglFixed ux, uy;  // a user point
        double px, py;     // its plotter position
    } cases[] = {
        {"SC0,100,0,100;", true, 100000, 100000, 475600000, 336400000},
        {"SC0,100,0,100;", true, 50000, 0, 237800000, 0},
        {"IP0,0,1000,2000;SC-10,10,-10,10;", true, 0, 0, 500000, 1000000},
        {"SC0,0,0,100;", false, 7000, 7000, 7000, 7000},
        {"SC0,100,0,100;SC0,100,0,0;", true, 100000, 100000, 475600000, 336400000},
        {"SC0,100,0,100,5;", false, 7000, 7000, 7000, 7000},
        // Isotropic: the smaller factor both ways, centred in the longer direction.
        {"SC0,100,0,100,1;", true, 0, 0, 69600000, 0},
        {"SC0,100,0,100,1;", true, 100000, 100000, 406000000, 336400000},
        {"SC0,100,0,100,1,0,0;", true, 100000, 100000, 336400000, 336400000},
        // Point factor: 2 and 3 plotter units per user unit from P1.
        {"IP100,100;SC0,2,0,3,2;", true, 10000, 10000, 120000, 130000},
        {"SC0,0,0,3,2;", false, 7000, 7000, 7000, 7000},
        // Scaling follows a new P1/P2.
        {"SC0,100,0,100;IP0,0,1000,1000;", true, 100000, 50000, 1000000, 500000},
        {"SC0,100,0,100;SC;", false, 7000, 7000, 7000, 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        PlotRun r(c.plot);
        EXPECT_EQ(r.s.scaling, c.scaling);
        HpglPlotterPoint p = r.ToPlotter(c.ux, c.uy);
        EXPECT_NEAR(p.x, c.px, 1.0);
        EXPECT_NEAR(p.y, c.py, 1.0);
    }
}

TEST(HpglSetup, ScaleChangesKeepThePenWhereItIs) {
    PlotRun r("SC0,100,0,100;PA50,50;SC;");
    EXPECT_EQ(r.s.pos.x, 237800000);
    EXPECT_EQ(r.s.pos.y, 168200000);
    PlotRun q("PA1000,1000;SC0,100,0,100;");
    EXPECT_NEAR(HpglToPlotter(q.s, q.s.pos).x, 1000000, 5000);
    EXPECT_NEAR(HpglToPlotter(q.s, q.s.pos).y, 1000000, 5000);
}

TEST(HpglSetup, Rotation) {
    struct Case {
        const char* plot;
        bool rotated;
        HpglFixed x, y;
        bool warned;
    } cases[] = {
        {"PA1000,2000;RO90;", true, 336400000 - 2000000, 1000000, false},
        {"PA1000,2000;RO90;RO90;", true, 336400000 - 2000000, 1000000, false},
        {"PA1000,2000;RO90;RO;", false, 1000000, 2000000, false},
        {"PA1000,2000;RO90;RO0;", false, 1000000, 2000000, false},
        {"PA1000,2000;RO180;", false, 1000000, 2000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        PlotRun r(c.plot);
        EXPECT_EQ(r.s.rotated, c.rotated);
        EXPECT_EQ(r.s.pos.x, c.x);
        EXPECT_EQ(r.s.pos.y, c.y);
        bool warned = false;
        for (auto& w : r.s.warnings) {
            warned |= w == "Erroneous rotation angle.";
        }
        EXPECT_EQ(warned, c.warned);
    }
    // The pen follows the rotation: the next line starts at the rotated position.
    PlotRun r("PA1000,2000;PD;RO90;PA0,0;");
    auto lines = r.out.Of(Drawn::kLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].a.x, (336400 - 2000) * 0.025, 1e-6);
    EXPECT_NEAR(lines[0].a.y, 1000 * 0.025, 1e-6);
}

TEST(HpglSetup, InputWindowIsReadButNotApplied) {
    PlotRun r("IW0,0,100,100;PD1000,1000;IW;PD2000,0;");
    EXPECT_EQ(r.out.Of(Drawn::kLine).size(), 2u);
    for (const auto& w : r.s.warnings) {
        EXPECT_NE(w, "Extra parameters ignored");
    }
}

TEST(HpglSetup, DefaultStateAndInitialise) {
    PlotRun r("SP3;SC0,10,0,10;LT0;PR;SI1,1;DT#;DI0,1;PM0;DF;");
    EXPECT_FALSE(r.s.scaling);
    EXPECT_TRUE(r.s.lineSolid);
    EXPECT_FALSE(r.s.relative);
    EXPECT_DOUBLE_EQ(r.s.charWidth, 2.095);
    EXPECT_DOUBLE_EQ(r.s.charHeight, 3.5);
    EXPECT_EQ(r.s.labelTerminator, 3);
    EXPECT_EQ(r.s.labelDirection, 0);
    EXPECT_FALSE(r.s.polygonMode);
    EXPECT_EQ(r.s.pen, 3);  // DF keeps the pen

    PlotRun i("PS1000,2000;IP1,1,5,5;PA30,40;RO90;IN;");
    EXPECT_EQ(i.s.pageX, 475600000);
    EXPECT_EQ(i.s.p2.x, 475600000);
    EXPECT_FALSE(i.s.rotated);
    EXPECT_EQ(i.s.pos.x, 0);
    EXPECT_EQ(i.s.pos.y, 0);
    EXPECT_TRUE(i.s.penUp);
}
