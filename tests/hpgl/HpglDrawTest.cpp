// Drawing commands and the back-end: plotting chains, encoded polylines, line types,
// polygons, rectangles, wedges, arcs, circles, labels and pages.
#include <gtest/gtest.h>

#include <cmath>

#include "HpglTestSupport.h"

using namespace hpgltest;

namespace {

constexpr double kMm = 0.025;  // millimetres per plotter unit
constexpr double kPi = 3.14159265358979323846;

struct Seg {
    double x0, y0, x1, y1;  // plotter units
};

void ExpectLines(const std::string& plot, const std::vector<Seg>& want) {
    SCOPED_TRACE(plot);
    HpglState s;
    Recorder out;
    Plot(s, plot, out);
    auto lines = out.Of(Drawn::kLine);
    ASSERT_EQ(lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lines[i].a.x, want[i].x0 * kMm, 1e-6);
        EXPECT_NEAR(lines[i].a.y, want[i].y0 * kMm, 1e-6);
        EXPECT_NEAR(lines[i].b.x, want[i].x1 * kMm, 1e-6);
        EXPECT_NEAR(lines[i].b.y, want[i].y1 * kMm, 1e-6);
    }
}

std::string Pe(std::initializer_list<long long> values, int base = 64) {
    std::string r;
    for (long long v : values) {
        r += PeNumber(v, base);
    }
    return r;
}

int LineEdges(const HpglPolygonBuffer& b, int* loops, int* arcs = nullptr) {
    int lines = 0;
    *loops = 0;
    if (arcs) {
        *arcs = 0;
    }
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        if (HpglIsSeparator(b[i + 1])) {
            ++*loops;
        } else if (HpglIsArcEdge(b[i])) {
            if (arcs) {
                ++*arcs;
            }
        } else {
            ++lines;
        }
    }
    return lines;
}

}  // namespace

TEST(HpglDraw, PlottingChains) {
    ExpectLines("PA0,0;PD;PA100,100;", {{0, 0, 100, 100}});
    ExpectLines("PD100,100,200,0;", {{0, 0, 100, 100}, {100, 100, 200, 0}});
    ExpectLines("PR;PD10,0,0,10,-10,0;", {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}});
    ExpectLines("PU10,10;PD;PU;PD;", {});
    ExpectLines("PD10,0,20;", {{0, 0, 10, 0}});
    ExpectLines("PA5,5;PR10,10;PD;PA0,0;", {{15, 15, 0, 0}});
    ExpectLines("PD 1 , 2 3 4;", {{0, 0, 1, 2}, {1, 2, 3, 4}});
}

TEST(HpglDraw, LineTypes) {
    ExpectLines("LT0;PD100,100;", {});
    ExpectLines("LT0;PD100,100;LT;PD200,0;", {{100, 100, 200, 0}});
    ExpectLines("LT2,5;PD10,0;LT-3;PD20,0;", {{0, 0, 10, 0}, {10, 0, 20, 0}});
    HpglState s;
    Recorder out;
    Plot(s, "LT2,5;LT2;", out);
    EXPECT_EQ(s.lineLength, 5000);  // the same type without a length keeps it
    Plot(s, "LT2,5;LT3;", out);
    EXPECT_EQ(s.lineLength, 40000);
    Plot(s, "LT2,5000;", out);
    EXPECT_EQ(s.lineLength, 40000);  // out of range
}

TEST(HpglDraw, EncodedPolylines) {
    ExpectLines("PE" + Pe({10, 0, 0, 10}) + ";", {{0, 0, 10, 0}, {10, 0, 10, 10}});
    ExpectLines("PE<" + Pe({5, 5, 10, 0}) + ";", {{5, 5, 15, 5}});
    ExpectLines("PE=" + Pe({100, 100, 10, 0}) + ";", {{0, 0, 100, 100}, {100, 100, 110, 100}});
    ExpectLines("PE>" + Pe({1}) + Pe({20, 0}) + ";", {{0, 0, 10, 0}});
    ExpectLines("PE7" + Pe({10, 0, -4, 3}, 32) + ";", {{0, 0, 10, 0}, {10, 0, 6, 3}});
    ExpectLines("PE" + Pe({-1000000, 123456}) + ";", {{0, 0, -1000000, 123456}});
    ExpectLines("PE<" + Pe({1, 1}) + "\r\n" + Pe({2, 2}) + "<" + Pe({3, 3, 4, 4}) + ";",
                {{1, 1, 3, 3}, {6, 6, 10, 10}});
    HpglState s;
    Recorder out;
    Plot(s, "PE:" + Pe({3}) + Pe({10, 0}) + ";", out);
    ASSERT_EQ(out.Of(Drawn::kLine).size(), 1u);
    EXPECT_EQ(out.Of(Drawn::kLine)[0].pen, 3);

    // A PE cut short leaves the plotting mode as it was.
    for (const char* mode : {"PA;", "PR;"}) {
        HpglState t;
        Recorder o;
        Plot(t, std::string(mode) + "PE" + Pe({10, 0}) + "@", o);
        EXPECT_EQ(t.relative, std::string(mode) == "PR;");
        EXPECT_EQ(o.Of(Drawn::kLine).size(), 1u);
    }
}

TEST(HpglDraw, PolygonsFillAndEdges) {
    struct Case {
        const char* plot;
        int hatches, lineEdges, loops, arcs, lines;
    } cases[] = {
        {"PM0;PA0,0;PD1000,0,1000,1000;PM2;FP;", 1, 3, 1, 0, 0},
        {"PM0;PA0,0;PD1000,0,1000,1000;PM1;PU2000,0;PD3000,0,3000,1000;PM2;FP;", 1, 6, 2, 0, 0},
        {"PM0;PA0,0;PD1000,0,1000,1000;PM2;EP;", 0, 3, 1, 0, 3},
        {"PM0;PA0,0;PD1000,0,1000,1000;PM2;FP;EP;", 1, 3, 1, 0, 3},
        {"PM0;PA0,0;PD1000,0,1000,1000;PM1;PU2000,0;PD3000,0,3000,1000;PM2;EP;", 0, 6, 2, 0, 6},
        {"PM0;PA0,0;PD;AA0,1000,90;PM2;FP;", 1, 1, 1, 1, 0},
        {"PA10,10;RA20,30;", 1, 4, 1, 0, 0},
        {"PA10,10;RR20,30;", 1, 4, 1, 0, 0},
        {"PM0;PM2;FP;", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        HpglState s;
        Recorder out;
        Plot(s, c.plot, out);
        auto hatches = out.Of(Drawn::kHatch);
        ASSERT_EQ(static_cast<int>(hatches.size()), c.hatches);
        EXPECT_EQ(static_cast<int>(out.Of(Drawn::kLine).size()), c.lines);
        int loops = 0, arcs = 0;
        EXPECT_EQ(LineEdges(s.polygon, &loops, &arcs), c.lineEdges);
        EXPECT_EQ(loops, c.loops);
        EXPECT_EQ(arcs, c.arcs);
    }
    // The second subpath's first edge starts at its own first point.
    HpglState s;
    Recorder out;
    Plot(s, "PM0;PA0,0;PD1000,0,1000,1000;PM1;PU2000,0;PD3000,0,3000,1000;PM2;EP;", out);
    auto lines = out.Of(Drawn::kLine);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NEAR(lines[3].a.x, 2000 * kMm, 1e-9);
    EXPECT_NEAR(lines[5].b.x, 2000 * kMm, 1e-9);  // closed back to it
    EXPECT_NEAR(lines[2].b.x, 0, 1e-9);
    // A rectangle leaves the pen where it was.
    HpglState r;
    Recorder ro;
    Plot(r, "PA10,10;RA20,30;PD0,0;", ro);
    ASSERT_EQ(ro.Of(Drawn::kLine).size(), 1u);
    EXPECT_NEAR(ro.Of(Drawn::kLine)[0].a.x, 10 * kMm, 1e-9);
    // Edge rectangles keep the pen state and draw four sides.
    ExpectLines("PA10,10;EA20,30;PA0,0;",
                {{10, 10, 10, 30}, {10, 30, 20, 30}, {20, 30, 20, 10}, {20, 10, 10, 10}});
    ExpectLines("PA10,10;ER10,20;",
                {{10, 10, 10, 30}, {10, 30, 20, 30}, {20, 30, 20, 10}, {20, 10, 10, 10}});
}

TEST(HpglDraw, Wedges) {
    struct Case {
        const char* plot;
        int hatches, edges, lines;
    } cases[] = {
        {"WG1000,0,90;", 1, 20, 0},    // 18 chords of 5 degrees and two radii
        {"WG1000,0,90,3;", 1, 25, 0},  // 22 chords of 4 degrees and one of 2
        {"WG1000,0,-90;", 1, 20, 0},  {"WG1000,0,1,150;", 0, 0, 0},  // chord out of range
        {"EW1000,0,90;", 0, 0, 20},   {"EW1000,45,360,10;", 0, 0, 38}, {"WG1000;", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        HpglState s;
        Recorder out;
        Plot(s, std::string("PA5000,5000;") + c.plot, out);
        ASSERT_EQ(static_cast<int>(out.Of(Drawn::kHatch).size()), c.hatches);
        EXPECT_EQ(static_cast<int>(out.Of(Drawn::kLine).size()), c.lines);
        if (c.hatches) {
            int loops = 0;
            EXPECT_EQ(LineEdges(out.Of(Drawn::kHatch)[0].polygon, &loops), c.edges);
            EXPECT_EQ(loops, 1);
        }
        EXPECT_EQ(s.pos.x, 5000000);
        EXPECT_EQ(s.pos.y, 5000000);
    }
}

TEST(HpglDraw, ArcsAndCircles) {
    {
        HpglState s;
        Recorder out;
        Plot(s, "PA1000,0;PD;AA0,0,90;PD0,0;", out);
        auto arcs = out.Of(Drawn::kArc);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_NEAR(arcs[0].radius, 25, 1e-9);
        EXPECT_NEAR(arcs[0].start, 0, 1e-9);
        EXPECT_NEAR(arcs[0].end, kPi / 2, 1e-9);
        auto lines = out.Of(Drawn::kLine);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].a.x, 0, 1e-9);
        EXPECT_NEAR(lines[0].a.y, 25, 1e-9);
    }
    {  // pen up: only moves to the end of the arc
        HpglState s;
        Recorder out;
        Plot(s, "PA1000,0;AA0,0,90;PD0,0;", out);
        EXPECT_TRUE(out.Of(Drawn::kArc).empty());
        auto lines = out.Of(Drawn::kLine);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].a.x, 0, 1e-9);
        EXPECT_NEAR(lines[0].a.y, 25, 1e-9);
    }
    {  // clockwise arcs are stored counter-clockwise
        HpglState s;
        Recorder out;
        Plot(s, "PA1000,0;PD;AR-1000,0,-90;", out);
        auto arcs = out.Of(Drawn::kArc);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_NEAR(arcs[0].start, 1.5 * kPi, 1e-9);
        EXPECT_NEAR(arcs[0].end, 0, 1e-9);
        EXPECT_NEAR(s.cur.y, -25, 1e-9);
    }
    {  // a mirrored user scale turns the arc
        HpglState s;
        Recorder out;
        Plot(s, "IP0,0,1000,1000;SC0,10,10,0;PA10,5;PD;AA5,5,90;", out);
        auto arcs = out.Of(Drawn::kArc);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_NEAR(arcs[0].start, 1.5 * kPi, 1e-9);
        EXPECT_NEAR(arcs[0].end, 0, 1e-9);
    }
    {  // a circle is drawn with the pen up and leaves the pen at its centre
        HpglState s;
        Recorder out;
        Plot(s, "PA2000,0;CI500;PD0,0;", out);
        auto circles = out.Of(Drawn::kCircle);
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_NEAR(circles[0].a.x, 50, 1e-9);
        EXPECT_NEAR(circles[0].radius, 12.5, 1e-9);
        ASSERT_EQ(out.Of(Drawn::kLine).size(), 1u);
        EXPECT_NEAR(out.Of(Drawn::kLine)[0].a.x, 50, 1e-9);
        EXPECT_TRUE(s.penUp == false);
    }
    struct Count {
        const char* plot;
        int arcs, circles;
    } counts[] = {
        {"PA1000,0;PD;AA0,0,0;", 0, 0},  // no sweep, nothing drawn
        {"PA1000,0;PD;AA0,0,360;", 0, 1},   {"PA1000,0;PD;AA0,0,-400;", 0, 1},
        {"PM0;PA500,500;CI100;PM2;", 0, 1}, {"PA1000,0;PD;AA0,0,45.5,2;", 1, 0},
        {"PA1000,0;PD;AA0,0;", 0, 0},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.plot);
        HpglState s;
        Recorder out;
        Plot(s, c.plot, out);
        EXPECT_EQ(static_cast<int>(out.Of(Drawn::kArc).size()), c.arcs);
        EXPECT_EQ(static_cast<int>(out.Of(Drawn::kCircle).size()), c.circles);
    }
}

TEST(HpglDraw, Labels) {
    struct Case {
        std::string plot;
        std::string text;
        double height, rotation;
        double nextX, nextY;  // mm, where the following PD starts
    } cases[] = {
        {"PA1000,2000;LBHello\x03PD0,0;", "Hello", 3.5, 0, 25 + 5 * 2.095, 50},
        {"SI0.2,0.3;LBAB\x03PD0,0;", "AB", 3, 0, 4, 0},
        {"DI0,1;LBAB\x03PD0,0;", "AB", 3.5, kPi / 2, 0, 2 * 2.095},
        {"DT#;LBA;B#PD0,0;", "A;B", 3.5, 0, 3 * 2.095, 0},
        {"DT#;DT;LBAB\x03PD0,0;", "AB", 3.5, 0, 2 * 2.095, 0},
        {"LB\xe9\x80\x03PD0,0;", "\xc3\xa9\xe2\x82\xac", 3.5, 0, 2 * 2.095, 0},
        {"LBA\r\nB\x03PD0,0;", "A\r\nB", 3.5, 0, 4 * 2.095, 0},
        // A backspace moves back one character cell: the next character overstrikes.
        {"LBA\bB\x03PD0,0;", "A\bB", 3.5, 0, 1 * 2.095, 0},
        {"LBAB\b\b\x03PD0,0;", "AB\b\b", 3.5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        HpglState s;
        Recorder out;
        Plot(s, c.plot, out);
        auto texts = out.Of(Drawn::kText);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(texts[0].face, "MS Gothic");
        EXPECT_NEAR(texts[0].height, c.height, 1e-9);
        EXPECT_NEAR(texts[0].rotation, c.rotation, 1e-9);
        auto lines = out.Of(Drawn::kLine);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].a.x, c.nextX, 0.03);
        EXPECT_NEAR(lines[0].a.y, c.nextY, 0.03);
    }
    {  // 255 characters at most; the rest is read as commands
        HpglState s;
        Recorder out;
        Plot(s, "LB" + std::string(255, 'A') + "XPD100,0;", out);
        ASSERT_EQ(out.Of(Drawn::kText).size(), 1u);
        EXPECT_EQ(out.Of(Drawn::kText)[0].text.size(), 255u);
        EXPECT_EQ(out.Of(Drawn::kLine).size(), 1u);
    }
    {  // a label the file cuts short
        HpglState s;
        Recorder out;
        Plot(s, "LBABC", out);
        ASSERT_EQ(out.Of(Drawn::kText).size(), 1u);
        EXPECT_EQ(out.Of(Drawn::kText)[0].text, "ABC");
    }
}

TEST(HpglDraw, PagesAndPens) {
    HpglState s;
    Recorder out;
    Plot(s, "SP10;PD10,0;PG;PG;SP300;PD20,0;SP-5;PD30,0;SP256;PD40,0;", out);
    auto pages = out.Of(Drawn::kPage);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].page, "Page1");
    EXPECT_EQ(pages[2].page, "Page3");
    auto lines = out.Of(Drawn::kLine);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].page, "Page1");
    EXPECT_EQ(lines[0].pen, 10);
    EXPECT_EQ(lines[1].page, "Page3");
    EXPECT_EQ(lines[1].pen, 45);  // pens repeat 1..255 above 255
    EXPECT_EQ(lines[2].pen, 0);
    EXPECT_EQ(lines[3].pen, 1);
}
