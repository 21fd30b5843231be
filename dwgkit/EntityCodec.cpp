#include "dwgkit/EntityCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dwgkit/DxfOutput.h"
#include "dwgkit/GroupFields.h"

namespace dwgkit {

namespace {

constexpr double kDeg = kDegree;
constexpr Handle kMaxFileHandle = (Handle(1) << 60);

// Common entity properties; false when the code is not one of them.
bool ReadCommon(Entity& e, const DxfToken& t, ReadContext& c) {
    switch (t.code) {
        case 5:
            e.handle = c.handle(t);
            return true;
        case 330:
            if (e.owner == 0) {
                e.owner = c.handle(t);
            }
            return true;
        case 8:
            e.layer = c.layer(t);
            return true;
        case 6:
            e.linetype = c.linetype(t);
            return true;
        case 62:
            e.color = t.asShort();
            return true;
        case 420:
            e.trueColor = static_cast<std::int32_t>(t.asInt() & 0xFFFFFF);
            return true;
        case 370:
            e.lineweight = t.asShort();
            return true;
        case 48:
            e.linetypeScale = t.asReal();
            return true;
        case 60:
            e.invisible = t.asInt() != 0;
            return true;
        case 67:
            e.paperSpace = t.asInt() != 0;
            return true;
        case 39:
            e.thickness = t.asReal();
            return true;
        default:
            return Coord(e.extrusion, 210, t);
    }
}

void WriteCommon(const Entity& e, Drawing& d, Handle owner, DxfOutput& o, const char* name) {
    o.raw(0, name);
    if (!o.r12()) {
        o.handle(5, e.handle);
        o.handle(330, owner);
        o.subclass("AcDbEntity");
    }
    if (e.paperSpace || o.paperSpace) {
        o.int16(67, 1);
    }
    o.name(8, d.layerName(e.layer));
    if (e.linetype) {
        o.name(6, d.linetypeName(e.linetype));
    }
    if (e.color != kColorByLayer) {
        o.int16(62, e.color);
    }
    if (!o.r12()) {
        if (e.trueColor >= 0 && o.version() >= 8) {
            o.int32(420, e.trueColor);
        }
        if (e.lineweight != -1) {
            o.int16(370, e.lineweight);
        }
        if (e.linetypeScale != 1) {
            o.real(48, e.linetypeScale);
        }
        if (e.invisible) {
            o.int16(60, 1);
        }
    }
}

// The extrusion direction where it is not the default +Z.
void WriteExtrusion(const Entity& e, DxfOutput& o) {
    if (e.extrusion.x != 0 || e.extrusion.y != 0 || e.extrusion.z != 1) {
        o.point(210, e.extrusion);
    }
}

void WriteThicknessExtrusion(const Entity& e, DxfOutput& o) {
    if (e.thickness != 0) {
        o.real(39, e.thickness);
    }
    WriteExtrusion(e, o);
}

// The head of an entity that follows its parent (VERTEX, SEQEND): its own handle, the
// parent's layer and space.
void WriteChild(const Entity& parent, Drawing& d, DxfOutput& o, const char* name) {
    Entity child;
    child.handle = o.r12() ? 0 : d.allocHandle();
    child.layer = parent.layer;
    child.paperSpace = parent.paperSpace;
    WriteCommon(child, d, parent.handle, o, name);
}

void WriteXdata(const Entity& e, DxfOutput& o) {
    for (const auto& g : e.xdata) {
        o.group(g.code, g.value);
    }
}

// ---- per kind: reading ----

// A group of a record read through its table, else a common property.
template <const auto& table, class G>
void ReadFields(G& g, const DxfToken& t, Entity& e, ReadContext& c) {
    if (!ReadGroup<table>(g, t, c)) {
        ReadCommon(e, t, c);
    }
}

constexpr PointField<LineGeom> kLinePoints[] = {{10, &LineGeom::start}, {11, &LineGeom::end}};
constexpr GroupTable<LineGeom> kLine{kLinePoints};

constexpr PointField<PointGeom> kPointPoints[] = {{10, &PointGeom::position}};
constexpr GroupField<PointGeom> kPointFields[] = {{50, Angle<&PointGeom::angle>}};
constexpr GroupTable<PointGeom> kPoint{kPointPoints, kPointFields};

constexpr PointField<CircleGeom> kCirclePoints[] = {{10, &CircleGeom::center}};
constexpr GroupField<CircleGeom> kCircleFields[] = {{40, Value<&CircleGeom::radius>}};
constexpr GroupTable<CircleGeom> kCircle{kCirclePoints, kCircleFields};

constexpr PointField<ArcGeom> kArcPoints[] = {{10, &ArcGeom::center}};
constexpr GroupField<ArcGeom> kArcFields[] = {
    {40, Value<&ArcGeom::radius>},
    {50, Angle<&ArcGeom::startAngle>},
    {51, Angle<&ArcGeom::endAngle>},
};
constexpr GroupTable<ArcGeom> kArc{kArcPoints, kArcFields};

constexpr PointField<EllipseGeom> kEllipsePoints[] = {{10, &EllipseGeom::center},
                                                      {11, &EllipseGeom::majorAxis}};
constexpr GroupField<EllipseGeom> kEllipseFields[] = {
    {40, Value<&EllipseGeom::ratio>},
    {41, Value<&EllipseGeom::startParam>},
    {42, Value<&EllipseGeom::endParam>},
};
constexpr GroupTable<EllipseGeom> kEllipse{kEllipsePoints, kEllipseFields};

constexpr GroupField<LwPolylineGeom> kLwPolylineFields[] = {
    {70, Value<&LwPolylineGeom::flags>},
    {43, Value<&LwPolylineGeom::constantWidth>},
    {38, Value<&LwPolylineGeom::elevation>},
};
constexpr int kLwPolylineIgnored[] = {91};
constexpr GroupTable<LwPolylineGeom> kLwPolyline{{}, kLwPolylineFields, kLwPolylineIgnored};

void ReadLwPolyline(LwPolylineGeom& g, const DxfToken& t, Entity& e, ReadContext& c) {
    if (ReadGroup<kLwPolyline>(g, t, c)) {
        return;
    }
    LwVertex* v = g.vertices.empty() ? nullptr : &g.vertices.back();
    switch (t.code) {
        case 90:
            if (t.asInt() > 0 && t.asInt() < (1 << 20)) {
                g.vertices.reserve(static_cast<std::size_t>(t.asInt()));
            }
            break;
        case 10:
            g.vertices.emplace_back().x = t.asReal();
            break;
        case 20:
            if (v)
                v->y = t.asReal();
            break;
        case 40:
            if (v)
                v->startWidth = t.asReal();
            break;
        case 41:
            if (v)
                v->endWidth = t.asReal();
            break;
        case 42:
            if (v)
                v->bulge = t.asReal();
            break;
        default:
            ReadCommon(e, t, c);
    }
}

constexpr PointField<PolylineGeom> kPolylinePoints[] = {{10, &PolylineGeom::elevation}};
constexpr GroupField<PolylineGeom> kPolylineFields[] = {
    {70, Value<&PolylineGeom::flags>},    {40, Value<&PolylineGeom::startWidth>},
    {41, Value<&PolylineGeom::endWidth>}, {71, Value<&PolylineGeom::meshM>},
    {72, Value<&PolylineGeom::meshN>},    {75, Value<&PolylineGeom::smoothType>},
};
constexpr int kPolylineIgnored[] = {66};
constexpr GroupTable<PolylineGeom> kPolyline{kPolylinePoints, kPolylineFields, kPolylineIgnored};

constexpr PointField<PolyVertex> kVertexPoints[] = {{10, &PolyVertex::position}};
constexpr GroupField<PolyVertex> kVertexFields[] = {
    {40, Value<&PolyVertex::startWidth>},
    {41, Value<&PolyVertex::endWidth>},
    {42, Value<&PolyVertex::bulge>},
    {70, Value<&PolyVertex::flags>},
};
constexpr GroupTable<PolyVertex> kVertex{kVertexPoints, kVertexFields};

constexpr PointField<SplineGeom> kSplinePoints[] = {{12, &SplineGeom::startTangent},
                                                    {13, &SplineGeom::endTangent}};
constexpr GroupField<SplineGeom> kSplineFields[] = {
    {70, Value<&SplineGeom::flags>},
    {71, Value<&SplineGeom::degree>},
};
constexpr int kSplineIgnored[] = {72, 73, 74, 42, 43, 44};
constexpr GroupTable<SplineGeom> kSpline{kSplinePoints, kSplineFields, kSplineIgnored};

void ReadSpline(SplineGeom& g, const DxfToken& t, Entity& e, ReadContext& c) {
    if (t.code == 40) {
        g.knots.push_back(t.asReal());
    } else if (t.code == 41) {
        g.weights.push_back(t.asReal());
    } else if (!ListCoord(g.controlPoints, 10, t) && !ListCoord(g.fitPoints, 11, t)) {
        ReadFields<kSpline>(g, t, e, c);
    }
}

void ReadQuad(QuadGeom& g, const DxfToken& t, Entity& e, ReadContext& c, bool& fourth) {
    for (int k = 0; k < 4; ++k) {
        if (Coord(g.corner[k], 10 + k, t)) {
            fourth |= k == 3;
            return;
        }
    }
    if (t.code == 70) {
        g.invisibleEdges = t.asShort();
    } else {
        ReadCommon(e, t, c);
    }
}

constexpr PointField<TextGeom> kTextPoints[] = {{10, &TextGeom::insert}, {11, &TextGeom::align}};
constexpr GroupField<TextGeom> kTextFields[] = {
    {1, Value<&TextGeom::text>},        {7, Style<&TextGeom::style>},
    {40, Value<&TextGeom::height>},     {41, Value<&TextGeom::widthFactor>},
    {50, Angle<&TextGeom::rotation>},   {51, Angle<&TextGeom::oblique>},
    {71, Value<&TextGeom::generation>}, {72, Value<&TextGeom::hjust>},
};
constexpr int kTextIgnored[] = {280};
constexpr GroupTable<TextGeom> kText{kTextPoints, kTextFields, kTextIgnored};
// ATTRIB and ATTDEF keep their own groups; TEXT passes over them and has its vertical
// justification in 73.
constexpr GroupField<TextGeom> kAttributeFields[] = {
    {2, Value<&TextGeom::tag>},       {3, Value<&TextGeom::prompt>},
    {70, Value<&TextGeom::attFlags>}, {73, Value<&TextGeom::fieldLength>},
    {74, Value<&TextGeom::vjust>},
};
constexpr GroupTable<TextGeom> kAttribute{{}, kAttributeFields};
constexpr GroupField<TextGeom> kPlainTextFields[] = {{73, Value<&TextGeom::vjust>}};
constexpr int kPlainTextIgnored[] = {2, 3, 70, 74};
constexpr GroupTable<TextGeom> kPlainText{{}, kPlainTextFields, kPlainTextIgnored};

void ReadText(TextGeom& g, const DxfToken& t, Entity& e, ReadContext& c, bool& embedded) {
    if (embedded) {
        return;  // the multi-line copy of an attribute
    }
    const bool att = e.type == kEntAttrib || e.type == kEntAttdef;
    // Newer files end an attribute with an xrecord part whose groups (a 70 among them) are
    // not the attribute's own.
    if (att && t.code == 100 && t.text == "AcDbXrecord") {
        embedded = true;
        return;
    }
    if (ReadGroup<kText>(g, t, c) ||
        (att ? ReadGroup<kAttribute>(g, t, c) : ReadGroup<kPlainText>(g, t, c))) {
        return;
    }
    if (t.code == 101) {
        embedded = true;
    } else {
        ReadCommon(e, t, c);
    }
}

constexpr PointField<MTextGeom> kMTextPoints[] = {{10, &MTextGeom::insert}, {11, &MTextGeom::xdir}};
constexpr GroupField<MTextGeom> kMTextFields[] = {
    {7, Style<&MTextGeom::style>},
    {40, Value<&MTextGeom::height>},
    {41, Value<&MTextGeom::refWidth>},
    {44, Value<&MTextGeom::lineSpacing>},
    {50, Angle<&MTextGeom::rotation>},
    {71, Value<&MTextGeom::attachment>},
    {72, Value<&MTextGeom::drawingDirection>},
    {73, Value<&MTextGeom::lineSpacingStyle>},
};
// Background fill, columns and other groups the text does not keep.
constexpr int kMTextIgnored[] = {42, 43, 46, 90, 63, 421, 431, 45, 441, 75, 76, 78, 79, 48, 49};
constexpr GroupTable<MTextGeom> kMText{kMTextPoints, kMTextFields, kMTextIgnored};

void ReadMText(MTextGeom& g, const DxfToken& t, Entity& e, ReadContext& c, std::string& chunks,
               bool& embedded) {
    if (embedded) {
        return;
    }
    if (t.code == 1 || t.code == 3) {
        chunks.append(t.text);
    } else if (t.code == 101) {
        embedded = true;
    } else {
        ReadFields<kMText>(g, t, e, c);
    }
}

constexpr PointField<InsertGeom> kInsertPoints[] = {{10, &InsertGeom::insert}};
constexpr GroupField<InsertGeom> kInsertFields[] = {
    {2, Value<&InsertGeom::block>},
    {41, AxisValue<&InsertGeom::scale, &Vec3::x>},
    {42, AxisValue<&InsertGeom::scale, &Vec3::y>},
    {43, AxisValue<&InsertGeom::scale, &Vec3::z>},
    {50, Angle<&InsertGeom::rotation>},
    {70, Value<&InsertGeom::columns>},
    {71, Value<&InsertGeom::rows>},
    {44, Value<&InsertGeom::columnSpacing>},
    {45, Value<&InsertGeom::rowSpacing>},
};
constexpr int kInsertIgnored[] = {66};
constexpr GroupTable<InsertGeom> kInsert{kInsertPoints, kInsertFields, kInsertIgnored};

constexpr PointField<DimensionGeom> kDimensionPoints[] = {
    {10, &DimensionGeom::defPoint},  {11, &DimensionGeom::textMid},
    {13, &DimensionGeom::defPoint2}, {14, &DimensionGeom::defPoint3},
    {15, &DimensionGeom::defPoint4}, {16, &DimensionGeom::defPoint5},
    {12, &DimensionGeom::arcPoint},
};
constexpr GroupField<DimensionGeom> kDimensionFields[] = {
    {1, Value<&DimensionGeom::text>},          {2, Value<&DimensionGeom::block>},
    {3, Value<&DimensionGeom::style>},         {70, Value<&DimensionGeom::dimType>},
    {71, Value<&DimensionGeom::attachment>},   {40, Value<&DimensionGeom::leaderLength>},
    {50, Angle<&DimensionGeom::angle>},        {52, Angle<&DimensionGeom::obliqueAngle>},
    {53, Angle<&DimensionGeom::textRotation>},
};
constexpr int kDimensionIgnored[] = {41, 42, 51, 72, 280};
constexpr GroupTable<DimensionGeom> kDimension{kDimensionPoints, kDimensionFields,
                                               kDimensionIgnored};

constexpr GroupField<LeaderGeom> kLeaderFields[] = {
    {3, Value<&LeaderGeom::style>},       {71, Value<&LeaderGeom::arrowHead>},
    {72, Value<&LeaderGeom::pathType>},   {73, Value<&LeaderGeom::creation>},
    {40, Value<&LeaderGeom::textHeight>}, {41, Value<&LeaderGeom::textWidth>},
};
// Hook line, annotation and the leader's direction vectors.
constexpr int kLeaderIgnored[] = {74, 75, 76, 77, 340, 211, 221, 231, 212, 222, 232, 213, 223, 233};
constexpr GroupTable<LeaderGeom> kLeader{{}, kLeaderFields, kLeaderIgnored};

void ReadLeader(LeaderGeom& g, const DxfToken& t, Entity& e, ReadContext& c) {
    if (!ListCoord(g.vertices, 10, t)) {
        ReadFields<kLeader>(g, t, e, c);
    }
}

constexpr PointField<ImageGeom> kImagePoints[] = {
    {10, &ImageGeom::insert}, {11, &ImageGeom::u}, {12, &ImageGeom::v}};
constexpr GroupField<ImageGeom> kImageFields[] = {
    {13, Value<&ImageGeom::width>},         {23, Value<&ImageGeom::height>},
    {340, Reference<&ImageGeom::imageDef>}, {70, Value<&ImageGeom::flags>},
    {280, Value<&ImageGeom::clipping>},     {281, Value<&ImageGeom::brightness>},
    {282, Value<&ImageGeom::contrast>},     {283, Value<&ImageGeom::fade>},
    {71, Value<&ImageGeom::clipType>},      {290, Value<&ImageGeom::clipInverted>},
};
constexpr int kImageIgnored[] = {33, 91, 90, 360};
constexpr GroupTable<ImageGeom> kImage{kImagePoints, kImageFields, kImageIgnored};

void ReadImage(ImageGeom& g, const DxfToken& t, Entity& e, ReadContext& c) {
    if (!ListCoord(g.clip, 14, t, 2)) {
        ReadFields<kImage>(g, t, e, c);
    }
}

constexpr PointField<ViewportGeom> kViewportPoints[] = {
    {10, &ViewportGeom::center},
    {12, &ViewportGeom::viewCenter},
    {16, &ViewportGeom::viewDirection},
    {17, &ViewportGeom::viewTarget},
};
constexpr GroupField<ViewportGeom> kViewportFields[] = {
    {40, Value<&ViewportGeom::width>},      {41, Value<&ViewportGeom::height>},
    {68, Value<&ViewportGeom::status>},     {69, Value<&ViewportGeom::id>},
    {42, Value<&ViewportGeom::lensLength>}, {45, Value<&ViewportGeom::viewHeight>},
    {51, Angle<&ViewportGeom::twist>},      {90, Value<&ViewportGeom::flags>},
};
constexpr GroupTable<ViewportGeom> kViewport{kViewportPoints, kViewportFields};
// The common properties a viewport keeps.
constexpr int kViewportCommon[] = {8, 5, 330, 62, 6, 67, 370, 420, 48, 60};

void ReadViewport(ViewportGeom& g, const DxfToken& t, Entity& e, ReadContext& c) {
    if (!ReadGroup<kViewport>(g, t, c) && std::ranges::count(kViewportCommon, t.code) != 0) {
        ReadCommon(e, t, c);
    }
}

// HATCH: counted structure, read with a cursor.
class HatchParser {
public:
    HatchParser(const std::vector<DxfToken>& g, std::size_t& i) : g_(g), i_(i) {}
    int peek() const { return i_ < g_.size() ? g_[i_].code : -1; }
    const DxfToken& take() { return g_[i_++]; }
    bool opt(int code, double& v) {
        if (peek() != code)
            return false;
        v = take().asReal();
        return true;
    }
    bool optInt(int code, std::int64_t& v) {
        if (peek() != code)
            return false;
        v = take().asInt();
        return true;
    }
    bool xy(int code, double& x, double& y) {
        if (peek() != code)
            return false;
        x = take().asReal();
        opt(code + 10, y);
        return true;
    }
    // One boundary path; false when the groups do not follow the layout.
    bool path(HatchPath& p, ReadContext& c) {
        std::int64_t v = 0;
        if (!optInt(92, v))
            return false;
        p.flags = static_cast<std::int32_t>(v);
        if (p.flags & 2) {
            std::int64_t n = 0;
            if (optInt(72, v))
                p.hasBulge = v != 0;
            if (optInt(73, v))
                p.closed = v != 0;
            optInt(93, n);
            for (std::int64_t k = 0; k < n && peek() == 10; ++k) {
                LwVertex vx;
                xy(10, vx.x, vx.y);
                opt(42, vx.bulge);
                p.polyline.push_back(vx);
            }
        } else {
            std::int64_t n = 0;
            optInt(93, n);
            for (std::int64_t k = 0; k < n && peek() == 72; ++k) {
                HatchEdge ed;
                ed.type = take().asShort();
                if (!edge(ed))
                    return false;
                p.edges.push_back(std::move(ed));
            }
        }
        std::int64_t sources = 0;
        if (optInt(97, sources)) {
            for (std::int64_t k = 0; k < sources && peek() == 330; ++k) {
                c.handle(take());
            }
        }
        return true;
    }
    bool edge(HatchEdge& ed) {
        std::int64_t v = 0;
        double a = 0;
        switch (ed.type) {
            case 1:
                xy(10, ed.x0, ed.y0);
                xy(11, ed.x1, ed.y1);
                return true;
            case 2:
            case 3:
                xy(10, ed.x0, ed.y0);
                if (ed.type == 3)
                    xy(11, ed.x1, ed.y1);
                opt(40, ed.radius);
                if (opt(50, a))
                    ed.startAngle = a * kDeg;
                if (opt(51, a))
                    ed.endAngle = a * kDeg;
                if (optInt(73, v))
                    ed.ccw = v != 0;
                return true;
            case 4: {
                std::int64_t nk = 0, nc = 0, nf = 0;
                if (optInt(94, v))
                    ed.degree = static_cast<std::int16_t>(v);
                if (optInt(73, v))
                    ed.rational = v != 0;
                if (optInt(74, v))
                    ed.periodic = v != 0;
                optInt(95, nk);
                optInt(96, nc);
                for (std::int64_t k = 0; k < nk && peek() == 40; ++k)
                    ed.knots.push_back(take().asReal());
                while (peek() == 10 || peek() == 42) {
                    if (peek() == 42) {
                        ed.weights.push_back(take().asReal());
                        continue;
                    }
                    Vec3 p;
                    xy(10, p.x, p.y);
                    ed.controlPoints.push_back(p);
                }
                (void)nc;
                if (optInt(97, nf)) {
                    for (std::int64_t k = 0; k < nf && peek() == 11; ++k) {
                        Vec3 p;
                        xy(11, p.x, p.y);
                        ed.fitPoints.push_back(p);
                    }
                }
                double x, y;
                xy(12, x, y);
                xy(13, x, y);
                return true;
            }
            default:
                return false;
        }
    }

private:
    const std::vector<DxfToken>& g_;
    std::size_t& i_;
};

constexpr PointField<HatchGeom> kHatchPoints[] = {{10, &HatchGeom::elevation}};
constexpr GroupField<HatchGeom> kHatchFields[] = {
    {2, Value<&HatchGeom::pattern>},       {70, Value<&HatchGeom::solid>},
    {71, Value<&HatchGeom::associative>},  {75, Value<&HatchGeom::style>},
    {76, Value<&HatchGeom::patternType>},  {52, Angle<&HatchGeom::patternAngle>},
    {41, Value<&HatchGeom::patternScale>}, {77, Value<&HatchGeom::isDouble>},
    {47, Value<&HatchGeom::pixelSize>},
};
constexpr GroupTable<HatchGeom> kHatch{kHatchPoints, kHatchFields};

void ReadHatch(HatchGeom& h, const std::vector<DxfToken>& g, Entity& e, ReadContext& c) {
    std::size_t i = 0;
    HatchParser p(g, i);
    bool pathsDone = false;
    while (i < g.size()) {
        const DxfToken& t = g[i];
        if (!pathsDone && t.code == 91) {
            ++i;
            const std::int64_t n = t.asInt();
            for (std::int64_t k = 0; k < n && p.peek() == 92; ++k) {
                HatchPath path;
                const bool ok = p.path(path, c);
                h.paths.push_back(std::move(path));
                if (!ok)
                    break;
            }
            pathsDone = true;
            continue;
        }
        if (t.code == 78) {
            ++i;
            const std::int64_t n = t.asInt();
            for (std::int64_t k = 0; k < n && p.peek() == 53; ++k) {
                PatternLine pl;
                pl.angle = p.take().asReal() * kDeg;
                p.opt(43, pl.baseX);
                p.opt(44, pl.baseY);
                p.opt(45, pl.offsetX);
                p.opt(46, pl.offsetY);
                std::int64_t nd = 0;
                p.optInt(79, nd);
                for (std::int64_t d = 0; d < nd && p.peek() == 49; ++d) {
                    pl.dashes.push_back(p.take().asReal());
                }
                h.patternLines.push_back(std::move(pl));
            }
            continue;
        }
        if (t.code == 98) {
            ++i;
            const std::int64_t n = t.asInt();
            for (std::int64_t k = 0; k < n && p.peek() == 10; ++k) {
                Vec3 s;
                p.xy(10, s.x, s.y);
                h.seeds.push_back(s);
            }
            continue;
        }
        ++i;
        if (!ReadGroup<kHatch>(h, t, c) && t.code < 450) {
            ReadCommon(e, t, c);
        }
    }
}

// ---- per kind: writing ----

void WriteHatch(const HatchGeom& h, DxfOutput& o) {
    o.subclass("AcDbHatch");
    o.point(10, h.elevation);
    o.point(210, Vec3{0, 0, 1});
    o.name(2, h.pattern);
    o.int16(70, h.solid);
    o.int16(71, h.associative);
    o.int32(91, static_cast<std::int32_t>(h.paths.size()));
    for (const auto& p : h.paths) {
        o.int32(92, p.flags);
        if (p.flags & 2) {
            o.int16(72, p.hasBulge ? 1 : 0);
            o.int16(73, p.closed ? 1 : 0);
            o.int32(93, static_cast<std::int32_t>(p.polyline.size()));
            for (const auto& v : p.polyline) {
                o.point2(10, v.x, v.y);
                if (p.hasBulge)
                    o.real(42, v.bulge);
            }
        } else {
            o.int32(93, static_cast<std::int32_t>(p.edges.size()));
            for (const auto& ed : p.edges) {
                o.int16(72, ed.type);
                switch (ed.type) {
                    case 1:
                        o.point2(10, ed.x0, ed.y0);
                        o.point2(11, ed.x1, ed.y1);
                        break;
                    case 2:
                    case 3:
                        o.point2(10, ed.x0, ed.y0);
                        if (ed.type == 3)
                            o.point2(11, ed.x1, ed.y1);
                        o.real(40, ed.radius);
                        o.real(50, ed.startAngle / kDeg);
                        o.real(51, ed.endAngle / kDeg);
                        o.int16(73, ed.ccw ? 1 : 0);
                        break;
                    case 4:
                        o.int32(94, ed.degree);
                        o.int16(73, ed.rational ? 1 : 0);
                        o.int16(74, ed.periodic ? 1 : 0);
                        o.int32(95, static_cast<std::int32_t>(ed.knots.size()));
                        o.int32(96, static_cast<std::int32_t>(ed.controlPoints.size()));
                        for (double k : ed.knots)
                            o.real(40, k);
                        for (std::size_t k = 0; k < ed.controlPoints.size(); ++k) {
                            o.point2(10, ed.controlPoints[k].x, ed.controlPoints[k].y);
                            if (ed.rational && k < ed.weights.size())
                                o.real(42, ed.weights[k]);
                        }
                        if (o.version() >= 8) {
                            o.int32(97, static_cast<std::int32_t>(ed.fitPoints.size()));
                            for (const auto& f : ed.fitPoints)
                                o.point2(11, f.x, f.y);
                        }
                        break;
                }
            }
        }
        o.int32(97, 0);
    }
    o.int16(75, h.style);
    o.int16(76, h.patternType);
    if (!h.solid) {
        o.real(52, h.patternAngle / kDeg);
        o.real(41, h.patternScale);
        o.int16(77, h.isDouble);
        o.int16(78, static_cast<int>(h.patternLines.size()));
        for (const auto& pl : h.patternLines) {
            o.real(53, pl.angle / kDeg);
            o.real(43, pl.baseX);  // base point: 43 and 44, not a 10-apart pair
            o.real(44, pl.baseY);
            o.real(45, pl.offsetX);
            o.real(46, pl.offsetY);
            o.int16(79, static_cast<int>(pl.dashes.size()));
            for (double d : pl.dashes)
                o.real(49, d);
        }
    }
    if (h.pixelSize != 0)
        o.real(47, h.pixelSize);
    o.int32(98, static_cast<std::int32_t>(h.seeds.size()));
    for (const auto& s : h.seeds)
        o.point2(10, s.x, s.y);
}

void WriteText(const Entity& e, const TextGeom& g, Drawing& d, DxfOutput& o) {
    const bool att = e.type == kEntAttrib || e.type == kEntAttdef;
    o.subclass("AcDbText");
    o.point(10, g.insert);
    o.real(40, g.height);
    o.text(1, g.text);
    if (g.rotation != 0)
        o.real(50, g.rotation / kDeg);
    if (g.widthFactor != 1)
        o.real(41, g.widthFactor);
    if (g.oblique != 0)
        o.real(51, g.oblique / kDeg);
    o.name(7, d.styleName(g.style));
    if (g.generation)
        o.int16(71, g.generation);
    if (g.hjust)
        o.int16(72, g.hjust);
    if (g.hjust || g.vjust)
        o.point(11, g.align);
    WriteThicknessExtrusion(e, o);
    if (e.type == kEntAttdef) {
        o.subclass("AcDbAttributeDefinition");
        o.text(3, g.prompt);
    } else if (e.type == kEntAttrib) {
        o.subclass("AcDbAttribute");
    } else {
        o.subclass("AcDbText");
    }
    if (att) {
        o.text(2, g.tag);
        o.int16(70, g.attFlags);
        if (g.fieldLength)
            o.int16(73, g.fieldLength);
        if (g.vjust)
            o.int16(74, g.vjust);
    } else if (g.vjust) {
        o.int16(73, g.vjust);
    }
}

void WritePolyline(const Entity& e, const PolylineGeom& g, Drawing& d, DxfOutput& o) {
    const bool is3d = g.flags & 8, mesh = g.flags & 16, pface = g.flags & 64;
    o.subclass(pface  ? "AcDbPolyFaceMesh"
               : mesh ? "AcDbPolygonMesh"
               : is3d ? "AcDb3dPolyline"
                      : "AcDb2dPolyline");
    o.int16(66, 1);
    o.point(10, g.elevation);
    if (g.flags)
        o.int16(70, g.flags);
    if (g.startWidth != 0)
        o.real(40, g.startWidth);
    if (g.endWidth != 0)
        o.real(41, g.endWidth);
    if (mesh || pface) {
        o.int16(71, g.meshM);
        o.int16(72, g.meshN);
    }
    if (g.smoothType)
        o.int16(75, g.smoothType);
    WriteThicknessExtrusion(e, o);
    WriteXdata(e, o);
    for (const auto& v : g.vertices) {
        WriteChild(e, d, o, "VERTEX");
        o.subclass("AcDbVertex");
        o.subclass(pface  ? ((v.flags & 128) && !(v.flags & 64) ? "AcDbFaceRecord"
                                                                : "AcDbPolyFaceMeshVertex")
                   : mesh ? "AcDbPolygonMeshVertex"
                   : is3d ? "AcDb3dPolylineVertex"
                          : "AcDb2dVertex");
        o.point(10, v.position);
        if (v.startWidth != 0)
            o.real(40, v.startWidth);
        if (v.endWidth != 0)
            o.real(41, v.endWidth);
        if (v.bulge != 0)
            o.real(42, v.bulge);
        o.int16(70, v.flags);
        for (int k = 0; k < 4; ++k) {
            if (v.face[k])
                o.int16(71 + k, v.face[k]);
        }
    }
    WriteChild(e, d, o, "SEQEND");
}

}  // namespace

// ---- context ----

std::string ReadContext::str(const DxfToken& t) {
    return decoder.decode(t.text);
}

Handle ReadContext::handle(const DxfToken& t) {
    std::string_view s = t.text;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.remove_suffix(1);
    Handle h = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), h, 16);
    if (r.ec != std::errc() || h >= kMaxFileHandle) {
        return 0;
    }
    if (h > maxFileHandle) {
        maxFileHandle = h;
    }
    return h;
}

Handle ReadContext::cached(NameCache& cache, const DxfToken& t,
                           Handle (Drawing::*lookup)(std::string_view)) {
    if (cache.valid && t.text == cache.raw) {
        return cache.handle;
    }
    cache.raw.assign(t.text);
    cache.handle = (drawing.*lookup)(str(t));
    cache.valid = true;
    return cache.handle;
}

Handle ReadContext::layer(const DxfToken& t) {
    return cached(layer_, t, &Drawing::layerHandle);
}

Handle ReadContext::linetype(const DxfToken& t) {
    return cached(linetype_, t, &Drawing::linetypeHandle);
}

Handle ReadContext::style(const DxfToken& t) {
    return drawing.styleHandle(str(t));
}

// ---- entry points ----

void ReadEntity(Entity& e, const std::vector<DxfToken>& groups, const std::vector<DxfToken>& xdata,
                ReadContext& c) {
    ResetGeometry(e);
    if (e.type == kEntHatch) {
        ReadHatch(e.as<HatchGeom>(), groups, e, c);
    } else {
        bool flag = false;
        std::string chunks;
        for (const DxfToken& t : groups) {
            std::visit(
                [&](auto& stored) {
                    auto& g = Unbox(stored);
                    using G = std::decay_t<decltype(g)>;
                    if constexpr (std::is_same_v<G, LineGeom>) {
                        ReadFields<kLine>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, PointGeom>) {
                        ReadFields<kPoint>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, CircleGeom>) {
                        ReadFields<kCircle>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, ArcGeom>) {
                        ReadFields<kArc>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, EllipseGeom>) {
                        ReadFields<kEllipse>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, LwPolylineGeom>) {
                        ReadLwPolyline(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, PolylineGeom>) {
                        ReadFields<kPolyline>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, SplineGeom>) {
                        ReadSpline(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, QuadGeom>) {
                        ReadQuad(g, t, e, c, flag);
                    } else if constexpr (std::is_same_v<G, TextGeom>) {
                        ReadText(g, t, e, c, flag);
                    } else if constexpr (std::is_same_v<G, MTextGeom>) {
                        ReadMText(g, t, e, c, chunks, flag);
                    } else if constexpr (std::is_same_v<G, InsertGeom>) {
                        ReadFields<kInsert>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, DimensionGeom>) {
                        ReadFields<kDimension>(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, LeaderGeom>) {
                        ReadLeader(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, ImageGeom>) {
                        ReadImage(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, ViewportGeom>) {
                        ReadViewport(g, t, e, c);
                    } else if constexpr (std::is_same_v<G, UnknownGeom>) {
                        if (!ReadCommon(e, t, c)) {
                            char scratch[32];
                            g.groups.push_back({t.code, std::string(t.asText(scratch, 32))});
                        }
                    } else {
                        ReadCommon(e, t, c);
                    }
                },
                e.geom);
        }
        if (auto* q = e.get<QuadGeom>(); q && !flag) {
            q->corner[3] = q->corner[2];  // three-cornered: the fourth repeats the third
        }
        if (auto* m = e.get<MTextGeom>()) {
            m->text = c.decoder.decode(chunks);
        }
    }
    e.xdata.clear();
    for (const DxfToken& t : xdata) {
        char scratch[32];
        std::string v = (t.code >= 1000 && t.code <= 1009 && t.code != 1004)
                            ? c.str(t)
                            : std::string(t.asText(scratch, 32));
        e.xdata.push_back({t.code, std::move(v)});
    }
}

void ReadVertex(PolylineGeom& pl, const std::vector<DxfToken>& groups, ReadContext& c) {
    PolyVertex v;
    v.startWidth = pl.startWidth;
    v.endWidth = pl.endWidth;
    for (const DxfToken& t : groups) {
        if (ReadGroup<kVertex>(v, t, c)) {
            continue;
        }
        if (t.code >= 71 && t.code <= 74) {
            v.face[t.code - 71] = static_cast<std::int32_t>(t.asInt());
        } else if (t.code == 5 || t.code == 330) {
            c.handle(t);
        }
    }
    pl.vertices.push_back(v);
}

void WriteEntity(const Entity& e, Drawing& d, Handle owner, DxfOutput& o) {
    const bool r12 = o.r12();
    switch (e.type) {
        case kEntLine: {
            const auto& g = e.as<LineGeom>();
            WriteCommon(e, d, owner, o, "LINE");
            o.subclass("AcDbLine");
            o.point(10, g.start);
            o.point(11, g.end);
            WriteThicknessExtrusion(e, o);
            break;
        }
        case kEntPoint: {
            const auto& g = e.as<PointGeom>();
            WriteCommon(e, d, owner, o, "POINT");
            o.subclass("AcDbPoint");
            o.point(10, g.position);
            WriteThicknessExtrusion(e, o);
            if (g.angle != 0)
                o.real(50, g.angle / kDeg);
            break;
        }
        case kEntCircle: {
            const auto& g = e.as<CircleGeom>();
            WriteCommon(e, d, owner, o, "CIRCLE");
            o.subclass("AcDbCircle");
            o.point(10, g.center);
            o.real(40, g.radius);
            WriteThicknessExtrusion(e, o);
            break;
        }
        case kEntArc: {
            const auto& g = e.as<ArcGeom>();
            WriteCommon(e, d, owner, o, "ARC");
            o.subclass("AcDbCircle");
            o.point(10, g.center);
            o.real(40, g.radius);
            WriteThicknessExtrusion(e, o);
            o.subclass("AcDbArc");
            o.real(50, g.startAngle / kDeg);
            o.real(51, g.endAngle / kDeg);
            break;
        }
        case kEntEllipse: {
            if (r12)
                return;
            const auto& g = e.as<EllipseGeom>();
            WriteCommon(e, d, owner, o, "ELLIPSE");
            o.subclass("AcDbEllipse");
            o.point(10, g.center);
            o.point(11, g.majorAxis);
            WriteThicknessExtrusion(e, o);
            o.real(40, g.ratio);
            o.real(41, g.startParam);
            o.real(42, g.endParam);
            break;
        }
        case kEntLwPolyline: {
            const auto& g = e.as<LwPolylineGeom>();
            if (r12) {
                // R12 has no light-weight polyline: write the same outline as a POLYLINE.
                Entity pe = e;
                pe.type = kEntPolyline;
                PolylineGeom pg;
                pg.flags = static_cast<std::int16_t>(g.flags & 1);
                pg.elevation.z = g.elevation;
                pg.startWidth = pg.endWidth = g.constantWidth;
                for (const auto& v : g.vertices) {
                    PolyVertex pv;
                    pv.position = {v.x, v.y, g.elevation};
                    pv.startWidth = g.constantWidth != 0 ? g.constantWidth : v.startWidth;
                    pv.endWidth = g.constantWidth != 0 ? g.constantWidth : v.endWidth;
                    pv.bulge = v.bulge;
                    pg.vertices.push_back(pv);
                }
                pe.set(std::move(pg));
                WriteEntity(pe, d, owner, o);
                return;
            }
            WriteCommon(e, d, owner, o, "LWPOLYLINE");
            o.subclass("AcDbPolyline");
            o.int32(90, static_cast<std::int32_t>(g.vertices.size()));
            o.int16(70, g.flags);
            if (g.constantWidth != 0)
                o.real(43, g.constantWidth);
            if (g.elevation != 0)
                o.real(38, g.elevation);
            if (e.thickness != 0)
                o.real(39, e.thickness);
            for (const auto& v : g.vertices) {
                o.point2(10, v.x, v.y);
                if (v.startWidth != 0 || v.endWidth != 0) {
                    o.real(40, v.startWidth);
                    o.real(41, v.endWidth);
                }
                if (v.bulge != 0)
                    o.real(42, v.bulge);
            }
            WriteExtrusion(e, o);
            break;
        }
        case kEntPolyline:
            WriteCommon(e, d, owner, o, "POLYLINE");
            WritePolyline(e, e.as<PolylineGeom>(), d, o);
            return;  // vertices and SEQEND written; extended data went with the head
        case kEntSpline: {
            if (r12)
                return;
            const auto& g = e.as<SplineGeom>();
            WriteCommon(e, d, owner, o, "SPLINE");
            o.subclass("AcDbSpline");
            WriteExtrusion(e, o);
            o.int16(70, g.flags);
            o.int16(71, g.degree);
            o.int16(72, static_cast<int>(g.knots.size()));
            o.int16(73, static_cast<int>(g.controlPoints.size()));
            o.int16(74, static_cast<int>(g.fitPoints.size()));
            for (double k : g.knots)
                o.real(40, k);
            for (double w : g.weights)
                o.real(41, w);
            for (const auto& p : g.controlPoints)
                o.point(10, p);
            for (const auto& p : g.fitPoints)
                o.point(11, p);
            break;
        }
        case kEntSolid:
        case kEntTrace:
        case kEntFace3d: {
            const auto& g = e.as<QuadGeom>();
            WriteCommon(e, d, owner, o, EntityTypeName(e.type));
            o.subclass(e.type == kEntFace3d ? "AcDbFace" : "AcDbTrace");
            for (int k = 0; k < 4; ++k)
                o.point(10 + k, g.corner[k]);
            if (e.type == kEntFace3d) {
                if (g.invisibleEdges)
                    o.int16(70, g.invisibleEdges);
            } else {
                WriteThicknessExtrusion(e, o);
            }
            break;
        }
        case kEntText:
        case kEntAttdef:
        case kEntAttrib:
            WriteCommon(e, d, owner, o, EntityTypeName(e.type));
            WriteText(e, e.as<TextGeom>(), d, o);
            break;
        case kEntMText: {
            if (r12)
                return;
            const auto& g = e.as<MTextGeom>();
            WriteCommon(e, d, owner, o, "MTEXT");
            o.subclass("AcDbMText");
            o.point(10, g.insert);
            o.real(40, g.height);
            o.real(41, g.refWidth);
            o.int16(71, g.attachment);
            o.int16(72, g.drawingDirection);
            // Text in chunks of 250 bytes, never splitting a UTF-8 sequence.
            std::string_view rest = g.text;
            while (rest.size() > 250) {
                std::size_t n = 250;
                while (n > 0 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80)
                    --n;
                if (n == 0)
                    n = 250;
                o.text(3, rest.substr(0, n));
                rest.remove_prefix(n);
            }
            o.text(1, rest);
            o.name(7, d.styleName(g.style));
            WriteExtrusion(e, o);
            o.point(11, g.xdir);
            o.int16(73, g.lineSpacingStyle);
            o.real(44, g.lineSpacing);
            break;
        }
        case kEntInsert: {
            const auto& g = e.as<InsertGeom>();
            WriteCommon(e, d, owner, o, "INSERT");
            o.subclass("AcDbBlockReference");
            if (!g.attribs.empty())
                o.int16(66, 1);
            o.name(2, g.block);
            o.point(10, g.insert);
            if (g.scale.x != 1)
                o.real(41, g.scale.x);
            if (g.scale.y != 1)
                o.real(42, g.scale.y);
            if (g.scale.z != 1)
                o.real(43, g.scale.z);
            if (g.rotation != 0)
                o.real(50, g.rotation / kDeg);
            if (g.columns != 1)
                o.int16(70, g.columns);
            if (g.rows != 1)
                o.int16(71, g.rows);
            if (g.columnSpacing != 0)
                o.real(44, g.columnSpacing);
            if (g.rowSpacing != 0)
                o.real(45, g.rowSpacing);
            WriteThicknessExtrusion(e, o);
            WriteXdata(e, o);
            if (!g.attribs.empty()) {
                for (const auto& a : g.attribs)
                    WriteEntity(a, d, e.handle, o);
                WriteChild(e, d, o, "SEQEND");
            }
            return;
        }
        case kEntDimension: {
            const auto& g = e.as<DimensionGeom>();
            WriteCommon(e, d, owner, o, "DIMENSION");
            o.subclass("AcDbDimension");
            o.name(2, g.block);
            o.point(10, g.defPoint);
            o.point(11, g.textMid);
            o.int16(70, g.dimType);
            if (!r12)
                o.int16(71, g.attachment ? g.attachment : 5);
            if (!g.text.empty())
                o.text(1, g.text);
            if (g.textRotation != 0)
                o.real(53, g.textRotation / kDeg);
            o.name(3, g.style.empty() ? std::string("STANDARD") : g.style);
            switch (g.dimType & 7) {
                case 0:
                case 1:
                    o.subclass("AcDbAlignedDimension");
                    o.point(13, g.defPoint2);
                    o.point(14, g.defPoint3);
                    if ((g.dimType & 7) == 0) {
                        if (g.angle != 0)
                            o.real(50, g.angle / kDeg);
                        o.subclass("AcDbRotatedDimension");
                    }
                    break;
                case 2:
                    o.subclass("AcDb2LineAngularDimension");
                    o.point(13, g.defPoint2);
                    o.point(14, g.defPoint3);
                    o.point(15, g.defPoint4);
                    o.point(16, g.defPoint5);
                    break;
                case 3:
                case 4:
                    o.subclass((g.dimType & 7) == 3 ? "AcDbDiametricDimension"
                                                    : "AcDbRadialDimension");
                    o.point(15, g.defPoint4);
                    o.real(40, g.leaderLength);
                    break;
                case 5:
                    o.subclass("AcDb3PointAngularDimension");
                    o.point(13, g.defPoint2);
                    o.point(14, g.defPoint3);
                    o.point(15, g.defPoint4);
                    break;
                case 6:
                    o.subclass("AcDbOrdinateDimension");
                    o.point(13, g.defPoint2);
                    o.point(14, g.defPoint3);
                    break;
            }
            break;
        }
        case kEntLeader: {
            if (r12)
                return;
            const auto& g = e.as<LeaderGeom>();
            WriteCommon(e, d, owner, o, "LEADER");
            o.subclass("AcDbLeader");
            o.name(3, g.style.empty() ? std::string("STANDARD") : g.style);
            o.int16(71, g.arrowHead);
            o.int16(72, g.pathType);
            o.int16(73, g.creation);
            o.int16(74, 0);
            o.int16(75, 0);
            o.real(40, g.textHeight);
            o.real(41, g.textWidth);
            o.int16(76, static_cast<int>(g.vertices.size()));
            for (const auto& v : g.vertices)
                o.point(10, v);
            break;
        }
        case kEntHatch:
            if (r12)
                return;
            WriteCommon(e, d, owner, o, "HATCH");
            WriteHatch(e.as<HatchGeom>(), o);
            break;
        case kEntImage:
        case kEntWipeout: {
            if (r12)
                return;
            const auto& g = e.as<ImageGeom>();
            WriteCommon(e, d, owner, o, EntityTypeName(e.type));
            o.subclass("AcDbRasterImage");
            o.int32(90, 0);
            o.point(10, g.insert);
            o.point(11, g.u);
            o.point(12, g.v);
            o.point2(13, g.width, g.height);
            o.handle(340, g.imageDef);
            o.int16(70, g.flags);
            o.int16(280, g.clipping);
            o.int16(281, g.brightness);
            o.int16(282, g.contrast);
            o.int16(283, g.fade);
            o.int16(71, g.clipType);
            o.int32(91, static_cast<std::int32_t>(g.clip.size()));
            for (const auto& p : g.clip)
                o.point2(14, p.x, p.y);
            if (g.clipInverted && o.version() >= 10)  // AC1024
                o.boolean(290, true);
            if (e.type == kEntWipeout)
                o.subclass("AcDbWipeout");
            break;
        }
        case kEntViewport: {
            if (r12)
                return;
            const auto& g = e.as<ViewportGeom>();
            WriteCommon(e, d, owner, o, "VIEWPORT");
            o.subclass("AcDbViewport");
            o.point(10, g.center);
            o.real(40, g.width);
            o.real(41, g.height);
            o.int16(68, g.status);
            o.int16(69, g.id);
            o.point2(12, g.viewCenter.x, g.viewCenter.y);
            o.point(16, g.viewDirection);
            o.point(17, g.viewTarget);
            o.real(42, g.lensLength);
            o.real(45, g.viewHeight);
            o.real(51, g.twist / kDeg);
            o.int32(90, g.flags);
            break;
        }
        case kEntUnknown: {
            const auto& g = e.as<UnknownGeom>();
            if (g.name.empty() || r12)
                return;
            WriteCommon(e, d, owner, o, g.name.c_str());
            for (const auto& rg : g.groups) {
                if (rg.code != 100 || rg.value != "AcDbEntity")
                    o.group(rg.code, rg.value);
            }
            break;
        }
        default:
            return;
    }
    WriteXdata(e, o);
}

}  // namespace dwgkit
