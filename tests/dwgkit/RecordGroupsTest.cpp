// Each entity kind and table record is described once for reading and writing: what the
// writer puts, the reader takes back, group for group.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "dwgkit/DxfReader.h"
#include "dwgkit/DxfTokenizer.h"
#include "dwgkit/DxfWriter.h"
#include "dwgkit/EntityKinds.h"

using namespace dwgkit;
using dwgkit_test::NewEntity;

namespace {

// An entity with every common property away from its default.
Entity Make(Drawing& d, int type) {
    Entity e = NewEntity(d, type, "PARTS");
    e.color = 3;
    e.trueColor = 0x123456;
    e.lineweight = 35;
    e.linetypeScale = 2.5;
    e.linetype = d.linetypeHandle("CONTINUOUS");
    e.xdata = {{1001, "ACAD"}, {1000, "note"}, {1040, "2.5"}};
    return e;
}

// A drawing with every kind the writer knows, each with values away from its defaults, and
// a record of every table.
std::unique_ptr<Drawing> EveryKind() {
    auto d = Drawing::CreateDefault(kVersion2000);
    Block* ms = d->modelSpace();
    const Handle standard = d->styleHandle("STANDARD");
    auto add = [&](Entity e) { ms->entities.add(std::move(e)); };
    auto thick = [](Entity e) {
        e.thickness = 1.25;
        e.extrusion = {0, 0, -1};
        return e;
    };

    Entity line = Make(*d, kEntLine);
    line.as<LineGeom>() = {{1, 2, 3}, {4, 5, 6}};
    add(thick(line));
    Entity point = Make(*d, kEntPoint);
    point.as<PointGeom>() = {{7, 8, 9}, 0.5};
    add(thick(point));
    Entity circle = Make(*d, kEntCircle);
    circle.as<CircleGeom>() = {{1, 1, 0}, 3.5};
    add(thick(circle));
    Entity arc = Make(*d, kEntArc);
    arc.as<ArcGeom>() = {{2, 2, 0}, 4, 0.25, 2.75};
    add(thick(arc));
    Entity ellipse = Make(*d, kEntEllipse);
    ellipse.as<EllipseGeom>() = {{0, 0, 0}, {10, 2, 0}, 0.4, 0.1, 2.5};
    add(ellipse);

    Entity lw = Make(*d, kEntLwPolyline);
    lw.as<LwPolylineGeom>() = {129, 0.5, 2, {{0, 0, 0, 0, 0}, {10, 0, 0.5, 1, 0.3}, {10, 10}}};
    add(thick(lw));
    for (std::int16_t flags : {1, 8, 16, 64}) {
        Entity e = Make(*d, kEntPolyline);
        auto& g = e.as<PolylineGeom>();
        g.flags = flags;
        g.elevation = {0, 0, flags & 8 ? 0 : 1.5};
        g.meshM = g.meshN = 2;
        g.smoothType = flags == 16 ? 6 : 0;
        for (int k = 0; k < 4; ++k) {
            PolyVertex v;
            v.position = {double(k), double(k * k), flags & 8 ? 1.0 * k : 0};
            v.bulge = flags == 1 && k == 1 ? 0.5 : 0;
            v.startWidth = flags == 1 ? 0.1 * k : 0;
            v.flags = flags == 64 ? (k == 3 ? 128 : 192) : flags == 8 ? 32 : flags == 16 ? 64 : 0;
            if (flags == 64 && k == 3)
                v.face[0] = 1, v.face[1] = 2, v.face[2] = -3;
            g.vertices.push_back(v);
        }
        add(e);
    }
    Entity spline = Make(*d, kEntSpline);
    auto& sg = spline.as<SplineGeom>();
    sg.flags = 8;
    sg.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    sg.weights = {1, 0.5, 0.5, 1};
    sg.controlPoints = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
    sg.fitPoints = {{0, 0, 0}, {4, 0, 0}};
    add(spline);
    for (int type : {kEntSolid, kEntTrace, kEntFace3d}) {
        Entity e = Make(*d, type);
        auto& g = e.as<QuadGeom>();
        for (int k = 0; k < 4; ++k)
            g.corner[k] = {double(k), double(k % 2), type == kEntFace3d ? 1.0 : 0};
        g.invisibleEdges = type == kEntFace3d ? 5 : 0;
        add(type == kEntFace3d ? e : thick(e));
    }
    auto text = [&](int type) {
        Entity e = Make(*d, type);
        auto& g = e.as<TextGeom>();
        g.insert = {1, 2, 0};
        g.align = {3, 4, 0};
        g.height = 2.5;
        g.rotation = 0.3;
        g.widthFactor = 0.8;
        g.oblique = 0.2;
        g.generation = 2;
        g.hjust = 1;
        g.vjust = 2;
        g.text = "Grüße";
        g.style = standard;
        if (type != kEntText) {
            g.tag = "TAG";
            g.attFlags = 8;
            g.fieldLength = 5;
        }
        if (type == kEntAttdef)
            g.prompt = "Which?";
        return e;
    };
    add(thick(text(kEntText)));
    Block* door = d->addBlock("DOOR");
    door->entities.add(text(kEntAttdef));
    Entity mtext = Make(*d, kEntMText);
    auto& mg = mtext.as<MTextGeom>();
    mg.insert = {1, 50, 0};
    mg.height = 2;
    mg.refWidth = 40;
    mg.attachment = 5;
    mg.drawingDirection = 3;
    mg.text = std::string(600, 'a') + "ü\\Pline two";
    mg.style = standard;
    mg.xdir = {0, 1, 0};
    mg.lineSpacing = 1.5;
    mg.lineSpacingStyle = 2;
    add(mtext);
    Entity insert = Make(*d, kEntInsert);
    auto& ig = insert.as<InsertGeom>();
    ig = {"DOOR", {5, 5, 0}, {2, -2, 3}, 0.5, 5, 6, 3, 2, {text(kEntAttrib)}};
    add(thick(insert));
    for (std::int16_t type = 0; type <= 6; ++type) {
        Entity e = Make(*d, kEntDimension);
        auto& g = e.as<DimensionGeom>();
        g = {"*D" + std::to_string(type),
             "MYSTYLE",
             "<> mm",
             {1, 1, 0},
             {2, 2, 0},
             {3, 3, 0},
             {4, 4, 0},
             {5, 5, 0},
             {6, 6, 0},
             {}};
        g.dimType = static_cast<std::int16_t>(type | 32);
        g.attachment = 2;
        g.angle = 0.4;
        g.textRotation = 0.1;
        g.leaderLength = 1.5;
        add(e);
    }
    Entity leader = Make(*d, kEntLeader);
    leader.as<LeaderGeom>() = {"MYSTYLE", 0, 1, 2, 2, 3, {{0, 0, 0}, {5, 5, 0}, {10, 5, 0}}};
    add(leader);
    Entity hatch = Make(*d, kEntHatch);
    auto& hg = hatch.as<HatchGeom>();
    hg.solid = 0;
    hg.pattern = "ANSI31";
    hg.patternAngle = 0.5;
    hg.patternScale = 2;
    hg.pixelSize = 0.1;
    HatchPath poly;
    poly.flags = 3;
    poly.hasBulge = true;
    poly.polyline = {{0, 0, 0, 0, 0.5}, {10, 0}, {10, 10}};
    hg.paths.push_back(poly);
    HatchPath edges;
    edges.flags = 1;
    for (std::int16_t t = 1; t <= 4; ++t) {
        HatchEdge ed;
        ed.type = t;
        ed.x0 = 1, ed.y0 = 2, ed.x1 = 3, ed.y1 = 4, ed.radius = 5;
        ed.startAngle = 0.5, ed.endAngle = 1.5, ed.ccw = t != 2;
        if (t == 4) {
            ed.rational = true;
            ed.degree = 2;
            ed.knots = {0, 0, 0, 1, 1, 1};
            ed.controlPoints = {{0, 0, 0}, {5, 10, 0}, {10, 0, 0}};
            ed.weights = {1, 0.5, 1};
            ed.fitPoints = {{0, 0, 0}};
        }
        edges.edges.push_back(ed);
    }
    hg.paths.push_back(edges);
    hg.patternLines = {{0.785, 1, 2, -2, 2, {1, -0.5}}};
    hg.seeds = {{1, 1, 0}};
    add(hatch);
    for (int type : {kEntImage, kEntWipeout}) {
        Entity e = Make(*d, type);
        auto& g = e.as<ImageGeom>();
        g.insert = {1, 2, 0};
        g.width = 640;
        g.height = 480;
        g.clip = {{-0.5, -0.5, 0}, {639.5, 479.5, 0}};
        g.clipInverted = true;
        g.clipping = 1;
        g.fade = 10;
        add(e);
    }
    Entity viewport = Make(*d, kEntViewport);
    viewport.as<ViewportGeom>() = {{100, 100, 0}, {3, 4, 0}, {1, 2, 3}, {0, 0, 1}, 50,    40, 20,
                                   0.2,           35,        1,         2,         0x8000};
    d->paperSpace()->entities.add(viewport);
    Entity proxy = Make(*d, kEntUnknown);
    proxy.as<UnknownGeom>() = {"ACAD_PROXY_ENTITY", {{100, "AcDbProxyEntity"}, {90, "498"}}};
    add(proxy);

    d->layers.add({.name = "EXTRA",
                   .color = -5,
                   .flags = 5,
                   .lineweight = 50,
                   .plot = false,
                   .trueColor = 0x00FF00});
    d->linetypes.add({.name = "DASHDOT",
                      .description = "__ . __",
                      .patternLength = 1.5,
                      .dashes = {1, -0.25, 0, -0.25}});
    d->styles.add({.name = "MYSTYLE",
                   .widthFactor = 0.9,
                   .oblique = 0.25,
                   .font = "romans.shx",
                   .bigFont = "big.shx",
                   .xdata = {{1001, "ACAD"}, {1000, "x"}}});
    d->appIds.add({.name = "MYAPP"});
    d->views.add({.name = "V1",
                  .centerX = 3,
                  .height = 5,
                  .width = 8,
                  .target = {1, 2, 3},
                  .direction = {1, 1, 1},
                  .twist = 0.125});
    d->vports.add({.name = "*ACTIVE",
                   .centerX = 10,
                   .height = 20,
                   .width = 30,
                   .target = {4, 5, 6},
                   .twist = 0.5});
    for (auto* table : {&d->views, &d->vports}) {
        for (auto& r : table->items())
            r.handle = d->allocHandle();
    }
    return d;
}

// The groups of a written file, handles blanked (a written file takes new ones for its
// vertices, end markers and tables).
std::vector<std::pair<int, std::string>> Groups(const std::string& data) {
    DxfTokenizer tok(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    std::vector<std::pair<int, std::string>> out;
    DxfToken t;
    bool seed = false;
    while (tok.next(t)) {
        char scratch[32];
        std::string v(t.asText(scratch, sizeof scratch));
        const bool handle = t.code == 5 || t.code == 105 || (t.code >= 320 && t.code <= 369) ||
                            (t.code >= 390 && t.code <= 399) || seed;
        seed = t.code == 9 && v == "$HANDSEED";
        out.emplace_back(t.code, handle ? "H" : v);
    }
    return out;
}

TEST(DxfRecords, EveryKindReadsBackAsWritten) {
    auto d = EveryKind();
    // The drawing holds every kind that is written, so that a new kind is tested here.
    std::set<int> present;
    for (const auto& b : d->blocks) {
        for (const auto& e : b->entities.items()) {
            present.insert(e.type);
            if (const auto* ins = e.get<InsertGeom>()) {
                for (const auto& a : ins->attribs)
                    present.insert(a.type);
            }
        }
    }
    for (const EntityKind& k : EntityKinds()) {
        if (k.write != nullptr) {
            EXPECT_TRUE(present.count(k.type)) << "no " << k.name << " in the drawing";
        }
    }
    for (int version : {kVersionR12, kVersion2000, kVersion2018}) {
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (binary ? " binary" : " ascii"));
            const std::string first = WriteDxf(*d, {version, binary});
            DxfReadResult back =
                ReadDxf(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
            ASSERT_EQ(back.status, kDxfOk);
            const auto a = Groups(first);
            const auto b = Groups(WriteDxf(*back.drawing, {version, binary}));
            // The first group that differs, with the record it belongs to.
            std::size_t i = 0, record = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i]) {
                if (a[i].first == 0)
                    record = i;
                ++i;
            }
            EXPECT_EQ(i, a.size())
                << "in " << a[record].second << ", group " << a[i].first << " " << a[i].second;
            EXPECT_EQ(a.size(), b.size());
        }
    }
}

// Which group of a view record is its twist, and the view's target in three axes.
TEST(DxfRecords, ViewTwistAndTarget) {
    struct Case {
        const char* name;
        const char* table;
        std::string groups;
        double twistDegrees;
        Vec3 target;
    } cases[] = {
        {"viewport: 51 is the twist", "VPORT", "51\n30\n", 30, {}},
        {"viewport: 50 is the snap angle", "VPORT", "50\n15\n", 0, {}},
        {"viewport: both", "VPORT", "50\n15\n51\n30\n17\n1\n27\n2\n37\n3\n", 30, {1, 2, 3}},
        {"view: 50 is the twist", "VIEW", "50\n20\n12\n4\n22\n5\n32\n6\n", 20, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dxf = std::string("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\n") + c.table +
                                "\n70\n1\n0\n" + c.table + "\n2\nV1\n70\n0\n40\n10\n" + c.groups +
                                "0\nENDTAB\n0\nENDSEC\n0\nEOF\n";
        DxfReadResult r = ReadDxf(reinterpret_cast<const std::uint8_t*>(dxf.data()), dxf.size());
        ASSERT_TRUE(r.drawing);
        auto& table = std::string_view(c.table) == "VPORT" ? r.drawing->vports : r.drawing->views;
        const ViewRecord* v = table.find("V1");
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->twist * 180 / 3.14159265358979323846, c.twistDegrees, 1e-12);
        EXPECT_EQ(v->target.x, c.target.x);
        EXPECT_EQ(v->target.y, c.target.y);
        EXPECT_EQ(v->target.z, c.target.z);
    }
}

}  // namespace
