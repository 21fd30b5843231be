// The graphics a proxy entity carries: the commands read into the entities that draw them,
// with the colour, layer, fill and transform set before them; a damaged list stops where it
// stops making sense; and the proxy entity of an R14 drawing written by another program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dwgkit/DxfReader.h"
#include "dwgkit/ProxyGraphics.h"
#include "dwgkit/RawEntities.h"
#include "platform/ByteOrder.h"

using namespace dwgkit;

namespace {

// Builds a graphics list command by command.
class Graphics {
public:
    Graphics& command(std::int32_t code, const std::vector<std::uint8_t>& body,
                      std::uint32_t size = 0) {
        Put32(size ? size : static_cast<std::uint32_t>(body.size() + 8));
        Put32(static_cast<std::uint32_t>(code));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        ++count_;
        return *this;
    }
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(8);
        platform::PutLe32(out.data(), static_cast<std::uint32_t>(bytes_.size() + 8));
        platform::PutLe32(out.data() + 4, count_);
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    void Put32(std::uint32_t v) {
        std::uint8_t b[4];
        platform::PutLe32(b, v);
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    std::vector<std::uint8_t> bytes_;
    std::uint32_t count_ = 0;
};

struct Body {
    std::vector<std::uint8_t> b;
    Body& i32(std::int32_t v) {
        b.resize(b.size() + 4);
        platform::PutLe32(b.data() + b.size() - 4, static_cast<std::uint32_t>(v));
        return *this;
    }
    Body& real(double v) {
        b.resize(b.size() + 8);
        platform::PutLeDouble(b.data() + b.size() - 8, v);
        return *this;
    }
    Body& point(double x, double y) { return real(x).real(y).real(0); }
    Body& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        b.resize((b.size() + 4) & ~std::size_t{3});  // its zero byte and padding
        return *this;
    }
    Body& points(std::vector<std::pair<double, double>> pts) {
        i32(static_cast<std::int32_t>(pts.size()));
        for (auto [x, y] : pts)
            point(x, y);
        return *this;
    }
};

std::vector<Entity> Expand(const std::vector<std::uint8_t>& bytes, const Drawing& d) {
    Entity proxy;
    proxy.type = kEntUnknown;
    proxy.layer = d.layers.items().front().handle;
    proxy.color = 3;
    return ExpandProxyGraphics(proxy, bytes, d);
}

TEST(ProxyGraphics, CommandsBecomeTheEntitiesThatDrawThem) {
    auto d = Drawing::CreateDefault(0);
    ASSERT_TRUE(d->layers.add(Layer{.name = "NOTES"}));
    d->layers.items().back().handle = d->allocHandle();
    const Handle notes = d->layers.items().back().handle;
    std::vector<double> move(16, 0);
    move[0] = move[5] = move[10] = move[15] = 1;
    move[3] = 100;  // 100 to the right
    move[7] = 5;
    Body matrix;
    for (double v : move)
        matrix.real(v);
    const auto bytes =
        Graphics()
            .command(6, Body().points({{0, 0}, {10, 0}, {10, 10}}).b)
            .command(14, Body().i32(1).b)  // red from here on
            .command(20, Body().i32(1).b)  // polygons filled
            .command(7, Body().points({{0, 0}, {4, 0}, {0, 4}}).b)
            .command(20, Body().i32(0).b)
            .command(7, Body().points({{0, 0}, {4, 0}, {0, 4}}).b)
            .command(16, Body().i32(static_cast<std::int32_t>(d->layers.size() - 1)).b)
            .command(2, Body().point(50, 50).real(10).point(0, 0).b)
            // Through (10, 0), (0, 10) and (-10, 0): the upper half of a circle of 10.
            .command(5, Body().point(10, 0).point(0, 10).point(-10, 0).i32(0).b)
            // Centre (0, 0), radius 5, from (0, 5) a quarter turn clockwise seen from below.
            .command(4, Body()
                            .point(0, 0)
                            .real(5)
                            .real(0)
                            .real(0)
                            .real(-1)
                            .point(0, 1)
                            .real(M_PI / 2)
                            .i32(0)
                            .b)
            .command(22, Body().i32(static_cast<std::int32_t>(0xC2123456)).b)
            .command(10, Body()
                             .point(1, 2)
                             .real(0)
                             .real(0)
                             .real(1)
                             .point(0, 1)
                             .real(2.5)
                             .real(0.8)
                             .real(0)
                             .text("Hi")
                             .b)
            .command(29, matrix.b)
            .command(6, Body().points({{0, 0}, {1, 0}}).b)
            .command(31, {})
            .command(11, Body()
                             .point(3, 4)
                             .real(0)
                             .real(0)
                             .real(1)
                             .point(1, 0)
                             .text("two")
                             .i32(3)
                             .i32(1)
                             .real(1.5)
                             .real(1)
                             .real(0)
                             .b)
            .command(99, Body().i32(7).b)  // not drawn here; passed over
            .command(6, Body().points({{0, 0}, {2, 2}}).b)
            .bytes();
    const std::vector<Entity> out = Expand(bytes, *d);
    ASSERT_EQ(out.size(), 10u);

    const auto& first = out[0].as<LwPolylineGeom>();
    EXPECT_EQ(out[0].color, kColorByBlock);  // as the proxy until a colour is set
    ASSERT_EQ(first.vertices.size(), 3u);
    EXPECT_EQ(first.vertices[2].x, 10);
    EXPECT_EQ(first.flags, 0);

    EXPECT_EQ(out[1].type, kEntHatch);
    EXPECT_EQ(out[1].color, 1);
    ASSERT_EQ(out[1].as<HatchGeom>().paths.size(), 1u);
    EXPECT_EQ(out[1].as<HatchGeom>().paths[0].polyline.size(), 3u);
    EXPECT_EQ(out[2].type, kEntLwPolyline);  // fill off: the outline, closed
    EXPECT_EQ(out[2].as<LwPolylineGeom>().flags, 1);
    EXPECT_EQ(out[2].layer, d->layers.items().front().handle);

    EXPECT_EQ(out[3].type, kEntCircle);
    EXPECT_EQ(out[3].layer, notes);
    EXPECT_EQ(out[3].as<CircleGeom>().radius, 10);

    ASSERT_EQ(out[4].type, kEntArc);
    const auto& half = out[4].as<ArcGeom>();
    EXPECT_NEAR(half.center.x, 0, 1e-9);
    EXPECT_NEAR(half.radius, 10, 1e-9);
    EXPECT_NEAR(half.startAngle, 0, 1e-9);
    EXPECT_NEAR(half.endAngle, M_PI, 1e-9);

    ASSERT_EQ(out[5].type, kEntArc);
    const auto& quarter = out[5].as<ArcGeom>();
    EXPECT_NEAR(quarter.startAngle, 0, 1e-9);  // from (5, 0) up to (0, 5)
    EXPECT_NEAR(quarter.endAngle, M_PI / 2, 1e-9);

    ASSERT_EQ(out[6].type, kEntText);
    const auto& hi = out[6].as<TextGeom>();
    EXPECT_EQ(hi.text, "Hi");
    EXPECT_EQ(hi.height, 2.5);
    EXPECT_EQ(hi.widthFactor, 0.8);
    EXPECT_NEAR(hi.rotation, M_PI / 2, 1e-9);
    EXPECT_EQ(out[6].trueColor, 0x123456);

    const auto& moved = out[7].as<LwPolylineGeom>();  // under the pushed transform
    EXPECT_EQ(moved.vertices[0].x, 100);
    EXPECT_EQ(moved.vertices[0].y, 5);
    EXPECT_EQ(moved.vertices[1].x, 101);

    ASSERT_EQ(out[8].type, kEntText);  // after the pop: where it says
    EXPECT_EQ(out[8].as<TextGeom>().text, "two");
    EXPECT_EQ(out[8].as<TextGeom>().insert.x, 3);
    EXPECT_EQ(out[8].as<TextGeom>().height, 1.5);
    EXPECT_EQ(out[9].as<LwPolylineGeom>().vertices[1].x, 2);
}

TEST(ProxyGraphics, DamagedListsStopWithoutReadingPastTheirBytes) {
    auto d = Drawing::CreateDefault(0);
    const auto line = Body().points({{0, 0}, {1, 1}}).b;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t drawn;
    } cases[] = {
        {"a size past the end", Graphics().command(6, line).command(6, line, 4000).bytes(), 1},
        {"a size below its own header", Graphics().command(6, line, 4).command(6, line).bytes(), 0},
        {"more points than the command holds",
         Graphics().command(6, Body().i32(1000000).point(0, 0).b).command(6, line).bytes(), 1},
        {"a text cut short", Graphics().command(10, Body().point(0, 0).text("x").b).bytes(), 0},
        {"more commands counted than there are", Graphics().command(6, line).bytes(), 1},
        {"too short for its header", {1, 2, 3}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what).rfind("more commands", 0) == 0)
            platform::PutLe32(c.bytes.data() + 4, 50);
        EXPECT_EQ(Expand(c.bytes, *d).size(), c.drawn);
    }
}

TEST(ProxyGraphics, TheProxyOfAnR14DrawingIsDrawnFromItsGraphics) {
    const std::string path =
        std::string(PLOTMILL_SOURCE_DIR) + "/../shared/fixtures/dwg/libredwg_example_r14.dxf";
    if (std::FILE* f = std::fopen(path.c_str(), "rb"))
        std::fclose(f);
    else
        GTEST_SKIP() << "fixture " << path << " is absent";
    DxfReadResult res = ReadDxfFile(path);
    ASSERT_TRUE(res.drawing);
    const Entity* proxy = nullptr;
    for (const Entity& e : res.drawing->modelSpace()->entities.items()) {
        if (e.type == kEntUnknown && e.as<UnknownGeom>().name == "ACAD_PROXY_ENTITY")
            proxy = &e;
    }
    ASSERT_NE(proxy, nullptr);
    // A leader drawn as two texts, a filled arrowhead and two lines.
    const std::vector<Entity> out = ExpandRawEntity(*proxy, *res.drawing);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].type, kEntText);
    EXPECT_EQ(out[0].as<TextGeom>().text, "xx");
    EXPECT_NEAR(out[0].as<TextGeom>().insert.x, -2237.128, 1e-3);
    EXPECT_EQ(out[0].as<TextGeom>().height, 4);
    EXPECT_EQ(out[0].color, kColorByLayer);
    EXPECT_EQ(out[1].type, kEntText);
    EXPECT_EQ(out[2].type, kEntHatch);
    EXPECT_EQ(out[2].layer, res.drawing->layers.items()[2].handle);
    EXPECT_EQ(out[3].type, kEntLwPolyline);
    EXPECT_NEAR(out[3].as<LwPolylineGeom>().vertices[1].y, 607.218, 1e-3);
    EXPECT_EQ(out[4].type, kEntLwPolyline);
}

}  // namespace
