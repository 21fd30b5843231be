// Splines given by fit points only: the curve runs through every fit point, follows the
// stored end tangents, and stays a straight line where the points are collinear.
#include <gtest/gtest.h>

#include <cmath>

#include "dwgkit/SplineFit.h"

using namespace dwgkit;

namespace {

SplineGeom Fit(std::vector<Vec3> pts) {
    SplineGeom g;
    g.fitPoints = std::move(pts);
    return g;
}

TEST(SplineFit, PassesThroughEveryFitPoint) {
    const SplineGeom g = Fit({{0, 0, 0}, {10, 20, 0}, {30, -10, 0}, {50, 15, 0}, {70, 0, 0}});
    const auto c = FitPointCurve(g, 8);
    ASSERT_EQ(c.size(), 4u * 8 + 1);
    for (std::size_t i = 0; i < g.fitPoints.size(); ++i) {
        EXPECT_NEAR(c[i * 8].x, g.fitPoints[i].x, 1e-9) << i;
        EXPECT_NEAR(c[i * 8].y, g.fitPoints[i].y, 1e-9) << i;
    }
    // Between the points it bends: it overshoots the top point's neighbourhood, not a polygon.
    EXPECT_GT(c[4].y, 10.5);
}

TEST(SplineFit, EndTangentsStraightLinesAndDegenerateInput) {
    // Stored tangents: the curve leaves the first point along +y although the next point
    // lies to the right.
    SplineGeom g = Fit({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    g.startTangent = {0, 1, 0};
    auto c = FitPointCurve(g, 16);
    EXPECT_GT(c[1].y, 0);
    EXPECT_LT(c[1].x, 1.0);
    // Without tangents, collinear points stay on their line.
    c = FitPointCurve(Fit({{0, 0, 0}, {10, 5, 0}, {30, 15, 0}, {35, 17.5, 0}}), 16);
    for (const auto& p : c)
        EXPECT_NEAR(p.y, p.x / 2, 1e-9);
    // Repeated points are dropped, two points are a line, none are nothing.
    EXPECT_EQ(FitPointCurve(Fit({{1, 1, 0}, {1, 1, 0}, {4, 5, 0}}), 16).size(), 2u);
    EXPECT_TRUE(FitPointCurve(Fit({}), 16).empty());
    // A closed curve ends where it starts, with no kink there.
    g = Fit({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    g.flags = 1;
    c = FitPointCurve(g, 16);
    EXPECT_NEAR(c.back().x, 0, 1e-9);
    EXPECT_NEAR(c.back().y, 0, 1e-9);
    const double a0 = std::atan2(c[1].y - c[0].y, c[1].x - c[0].x);
    const double a1 = std::atan2(c.back().y - c[c.size() - 2].y, c.back().x - c[c.size() - 2].x);
    // Both chords lie within a few degrees of the one tangent there, (10, -10).
    EXPECT_NEAR(a0, -std::atan(1.0), 0.08);
    EXPECT_NEAR(a1, -std::atan(1.0), 0.08);
}

}  // namespace
