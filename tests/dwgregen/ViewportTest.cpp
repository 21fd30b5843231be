// Paper space: model space drawn through each viewport that is on, scaled to its view,
// clipped to the viewport.
#include <gtest/gtest.h>

#include <cmath>

#include "RegenRecorder.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

TEST(Viewport, ModelSpaceThroughEachViewportClipped) {
    auto d = Drawing::CreateDefault(6);
    // Model: a horizontal line y = 5 from x = -100 to 100.
    Entity& line = AddEntity(*d, kEntLine);
    line.as<LineGeom>().start = {-100, 5, 0};
    line.as<LineGeom>().end = {100, 5, 0};
    // Paper: a frame line along the bottom, and viewports.
    Entity& frame = AddEntity(*d, kEntLine, "*PAPER_SPACE");
    frame.as<LineGeom>().start = {0, 0, 0};
    frame.as<LineGeom>().end = {100, 0, 0};
    auto viewport = [&](double cx, double cy, double w, double h, double vcx, double vcy, double vh,
                        int status, int id) {
        Entity& e = AddEntity(*d, kEntViewport, "*PAPER_SPACE");
        auto& g = e.as<ViewportGeom>();
        g.center = {cx, cy, 0}, g.width = w, g.height = h;
        g.viewCenter = {vcx, vcy, 0}, g.viewHeight = vh;
        g.status = static_cast<std::int16_t>(status), g.id = static_cast<std::int16_t>(id);
        return &g;
    };
    viewport(50, 50, 100, 100, 50, 50, 100, 1, 1);  // the sheet itself: no model
    // 20 x 20 paper viewport at (30, 30) showing model (0, 0) with view height 40:
    // model y = 5 lands at paper y = 30 + 5 / 2.
    viewport(30, 30, 20, 20, 0, 0, 40, 2, 2);
    viewport(70, 70, 20, 20, 0, 0, 40, 0, 3);  // off
    RegenOptions opt;
    opt.paperSpace = true;
    const Recorded r = Record(*d, 50, 50, 100, 100, 1000, opt);  // 10 per paper unit
    ASSERT_EQ(r.segs.size(), 2u);
    EXPECT_EQ(r.segs[0].y0, 0);  // the frame
    // Clipped to the viewport: x 20 .. 40, y 32.5.
    EXPECT_EQ(r.segs[1].x0, 200);
    EXPECT_EQ(r.segs[1].x1, 400);
    EXPECT_EQ(r.segs[1].y0, 325);
    EXPECT_EQ(r.segs[1].y1, 325);

    // A twisted view turns the model: the line stands upright at paper x = 30 - 2.5.
    auto* g = viewport(70, 30, 20, 20, 0, 0, 40, 3, 4);
    g->center = {30, 30, 0};
    g->twist = M_PI / 2;
    const Recorded t = Record(*d, 50, 50, 100, 100, 1000, opt);
    ASSERT_EQ(t.segs.size(), 3u);
    EXPECT_EQ(t.segs[2].x0, 275);
    EXPECT_EQ(t.segs[2].x1, 275);
    EXPECT_EQ(std::abs(t.segs[2].y1 - t.segs[2].y0), 200);

    // Model space drawn by itself draws no viewports.
    const Recorded m = Record(*d, 0, 0, 200, 200, 1000);
    EXPECT_EQ(m.segs.size(), 1u);
}

}  // namespace
