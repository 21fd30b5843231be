// Fixed-point arithmetic and table trigonometry.
#include <gtest/gtest.h>

#include "HpglTestSupport.h"
#include "engine/hpgl/HpglFixed.h"

using namespace hpgltest;

TEST(HpglFixed, MulDivAndDiv) {
    struct Case {
        HpglFixed a, b, mulDiv, div;
    } cases[] = {
        {5500, 3, 1, 18333333},
        {7, 0, 0, 0},
        {-15000, 20000, -30000, -7500},
        {-15000, -20000, 30000, 7500},
        {123456789, 10000, 123456789, 123456789},
        {999999999999, 9999, 999899999999, 1000100010000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(HpglMulDiv(c.a, c.b), c.mulDiv);
        EXPECT_EQ(HpglDiv(c.a, c.b), c.div);
    }
    // Far beyond any coordinate: saturates instead of overflowing.
    EXPECT_EQ(HpglDiv(INT64_MAX / 2, 1), INT64_MAX);
    EXPECT_EQ(HpglMulDiv(INT64_MIN, INT64_MIN), INT64_MAX);
}

TEST(HpglFixed, Tables) {
    EXPECT_EQ(HpglCosTable()[0], 10000);
    EXPECT_EQ(HpglCosTable()[1], 9998);
    EXPECT_EQ(HpglCosTable()[2], 9993);
    EXPECT_EQ(HpglCosTable()[45], 7071);
    EXPECT_EQ(HpglSinTable()[1], 174);
    EXPECT_EQ(HpglSinTable()[30], 4999);
    EXPECT_EQ(HpglTanTable()[2], 349);
    EXPECT_EQ(HpglTanTable()[3], 524);
    EXPECT_EQ(HpglTanTable()[44], 9656);
    EXPECT_EQ(HpglTanTable()[45], 10000);
}

TEST(HpglFixed, SineCosineArctangent) {
    struct Trig {
        HpglFixed angle, cos, sin;
    } trig[] = {
        {300000, 8660, 4999},           {900000, 0, 10000},     {-900000, 0, -10000},
        {459000, 7071, 7071},           {1800000, -10000, 0},   {2700000, 0, -10000},
        {3600000 + 600000, 4999, 8660}, {1350000, -7071, 7071}, {-10000, 9998, -174},
    };
    for (const Trig& t : trig) {
        SCOPED_TRACE(t.angle);
        EXPECT_EQ(HpglCos(t.angle), t.cos);
        EXPECT_EQ(HpglSin(t.angle), t.sin);
    }
    struct Atan {
        HpglFixed x, y, angle;
    } atans[] = {
        {10000, 10000, 450000}, {-1, 0, 1800000}, {0, -5, 2700000},  {0, 0, 0},
        {10000, 0, 0},          {0, 7, 900000},   {-5, -5, 2250000}, {5, -5, 3150000},
        {10000, 100, 10000},  // 0.57 degrees: nearer to 1 than to 0
        {10000, 87, 10000},   // a tie goes to the higher entry
        {10000, 86, 0},
    };
    for (const Atan& a : atans) {
        SCOPED_TRACE(testing::Message() << a.x << ", " << a.y);
        EXPECT_EQ(HpglAtan(a.x, a.y), a.angle);
    }
}

TEST(HpglFixed, PolarLengthsAreExact) {
    struct Case {
        HpglPoint v;
        HpglFixed length, angle;
    } cases[] = {
        {{1, 10000}, 10000, 900000},
        // The table method would give 5,747 here.
        {{100, 10000}, 10000, 890000},
        {{-100, -10000}, 10000, 2690000},
        {{3000, 4000}, 5000, 530000},
        {{0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << ", " << c.v.y);
        HpglFixed length = -1, angle = -1;
        HpglVectorPolar(c.v, &length, &angle);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(angle, c.angle);
    }
    HpglPoint p = HpglPolarPoint(HpglPoint{1000, 2000}, 10000, 900000);
    EXPECT_EQ(p.x, 1000);
    EXPECT_EQ(p.y, 12000);
}

TEST(HpglFixed, NormaliseAndChordAngles) {
    struct Norm {
        HpglFixed start, sweep, startOut, sweepOut;
    } norms[] = {
        {-900000, 900000, -900000, 900000},
        {4500000, 4000000, 900000, 3600000},
        {0, -4000000, 0, 3600000},
        {0, -3600000, 0, -3600000},
    };
    for (const Norm& n : norms) {
        HpglFixed a = n.start, b = n.sweep;
        HpglNormaliseArc(&a, &b);
        EXPECT_EQ(a, n.startOut);
        EXPECT_EQ(b, n.sweepOut);
    }
    struct Chord {
        std::string param;
        HpglFixed sweep, minimum, chord;
    } chords[] = {
        {"7", 900000, 0, 60000},        {"0", 900000, 0, 0},        {"3", 900000, 40000, 40000},
        {"", 900000, 0, 50000},         {"-10", 900000, 0, 100000}, {"7", 1000000, 40000, 50000},
        {"11", 1000000, 40000, 100000}, {"13", 1300000, 0, 130000}, {"370", 900000, 0, 100000},
    };
    for (const Chord& c : chords) {
        SCOPED_TRACE(c.param);
        Reader r(c.param + ";");
        EXPECT_EQ(HpglChordAngle(r.state, c.sweep, c.minimum), c.chord);
    }
}

TEST(HpglFixed, RoundingIsChecked) {
    EXPECT_EQ(HpglRound32(2.5), 3);
    EXPECT_EQ(HpglRound32(-2.7), -2);  // one half added, then cut toward zero
    EXPECT_EQ(HpglRound32(1e300), 2147483647);
    EXPECT_EQ(HpglRound32(-1e300), -2147483648LL);
    EXPECT_EQ(HpglRound32(std::nan("")), 0);
    EXPECT_EQ(HpglTrunc32(-7.9), -7);
}
