// Text entities go to the text layout hook; attributes follow ATTMODE.
#include <gtest/gtest.h>

#include <algorithm>

#include "RegenRecorder.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

// A stand-in layout: one stroke as long as the string, from the insertion point.
bool FakeText(Drawing&, const Entity& e, RegenText& out) {
    const auto* t = e.get<TextGeom>();
    if (!t)
        return false;
    const double x = t->insert.x, y = t->insert.y, n = static_cast<double>(t->text.size());
    out.strokes.push_back({{x, y}, {x + n, y}});
    return true;
}

TEST(TextHook, TextAndAttributesByAttmode) {
    auto d = Drawing::CreateDefault(6);
    Block* b = d->addBlock("TAG");
    ASSERT_NE(b, nullptr);
    Entity& def = AddEntity(*d, kEntAttdef, "TAG");  // in the block: never drawn
    def.as<TextGeom>().text = "DEFINITION";
    Entity& ins = AddEntity(*d, kEntInsert);
    ins.as<InsertGeom>().block = "TAG";
    auto attrib = [&](double y, int flags, const char* text) {
        Entity a;
        a.type = kEntAttrib;
        ResetGeometry(a);
        a.as<TextGeom>().insert = {10, y, 0};
        a.as<TextGeom>().text = text;
        a.as<TextGeom>().attFlags = static_cast<std::int16_t>(flags);
        ins.as<InsertGeom>().attribs.push_back(a);
    };
    attrib(10, 0, "SHOWN");
    attrib(20, 1, "HIDDEN");
    Entity& text = AddEntity(*d, kEntText);
    text.as<TextGeom>().insert = {10, 30, 0};
    text.as<TextGeom>().text = "NOTE";

    struct Case {
        int attmode;
        std::vector<int> rows;  // device y of the strokes drawn
    } cases[] = {{0, {300}}, {1, {100, 300}}, {2, {100, 200, 300}}};
    for (const auto& c : cases) {
        d->header.attmode = static_cast<std::int16_t>(c.attmode);
        RegenOptions opt;
        opt.text = &FakeText;
        const Recorded r = Record(*d, 50, 50, 100, 100, 1000, opt);
        std::vector<int> rows;
        for (const auto& s : r.segs)
            rows.push_back(s.y0);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows) << c.attmode;
    }
    // Without a layout hook text draws nothing.
    EXPECT_TRUE(Record(*d, 50, 50, 100, 100, 1000).segs.empty());
}

// TEXT and attributes stand in their object coordinates: seen from below (extrusion -Z)
// they are mirrored. MTEXT is placed in world coordinates.
TEST(TextHook, TextFollowsItsExtrusion) {
    struct Case {
        EntityType type;
        double extrusionZ;
        int x0, x1;  // device x of the stroke's ends
    } cases[] = {
        {kEntText, 1, 600, 640},
        {kEntText, -1, 400, 360},
        {kEntAttdef, -1, 400, 360},
    };
    for (const auto& c : cases) {
        auto d = Drawing::CreateDefault(6);
        Entity& t = AddEntity(*d, c.type);
        t.as<TextGeom>().insert = {10, 30, 0};
        t.as<TextGeom>().text = "NOTE";
        t.extrusion = {0, 0, c.extrusionZ};
        RegenOptions opt;
        opt.text = &FakeText;
        const Recorded r = Record(*d, 0, 0, 100, 100, 1000, opt);
        ASSERT_EQ(r.segs.size(), 1u) << c.type;
        EXPECT_NEAR(r.segs[0].x0, c.x0, 1) << c.type << " " << c.extrusionZ;
        EXPECT_NEAR(r.segs[0].x1, c.x1, 1) << c.type << " " << c.extrusionZ;
    }
}

}  // namespace
