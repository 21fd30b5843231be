// The entity model of the drawing database: one record per entity kind, all of them held
// by one Entity (common properties plus the kind's geometry). Angles are radians,
// points are drawing units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dwgkit/BlockChain.h"
#include "dwgkit/LwVertexList.h"

namespace dwgkit {

using Handle = std::uint64_t;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Entity type codes (the codes of the toolkit's entity records).
enum EntityType : std::int16_t {
    kEntNone = 0,
    kEntLine = 1,
    kEntPoint = 2,
    kEntCircle = 3,
    kEntEllipse = 4,
    kEntSolid = 5,
    kEntSpline = 6,
    kEntText = 7,
    kEntArc = 8,
    kEntTrace = 9,
    kEntFace3d = 10,
    kEntInsert = 11,
    kEntAttdef = 12,
    kEntAttrib = 13,
    kEntSeqend = 14,
    kEntPolyline = 19,
    kEntVertex = 20,
    kEntDimension = 21,
    kEntLeader = 22,
    kEntViewport = 23,
    kEntMText = 28,
    kEntLwPolyline = 30,
    kEntHatch = 31,
    kEntImage = 32,
    kEntWipeout = 33,
    kEntUnknown = 99,
};

// DXF name of a type code ("LINE", ...); "" for none.
const char* EntityTypeName(int type);
// Type code of a DXF entity name; kEntUnknown when not modelled.
int EntityTypeFromName(std::string_view name);

// Colour numbers with a meaning of their own.
constexpr std::int16_t kColorByBlock = 0;
constexpr std::int16_t kColorByLayer = 256;

// One raw DXF group (unknown entities, extended data, header variables we do not model).
struct RawGroup {
    int code = 0;
    std::string value;
};

struct LineGeom {
    Vec3 start, end;
};
struct PointGeom {
    Vec3 position;
    double angle = 0;
};
struct CircleGeom {
    Vec3 center;
    double radius = 0;
};
struct ArcGeom {
    Vec3 center;
    double radius = 0, startAngle = 0, endAngle = 0;
};
struct EllipseGeom {
    Vec3 center, majorAxis{1, 0, 0};
    double ratio = 1, startParam = 0, endParam = 6.283185307179586;
};
struct LwPolylineGeom {
    std::int16_t flags = 0;  // 1 closed, 128 plinegen
    double constantWidth = 0, elevation = 0;
    LwVertexList vertices;
};
struct PolyVertex {
    Vec3 position;
    double startWidth = 0, endWidth = 0, bulge = 0;
    std::int16_t flags = 0;
    std::int32_t face[4] = {0, 0, 0, 0};  // polyface mesh vertex indices (71..74)
};
struct PolylineGeom {
    std::int16_t flags = 0;  // 1 closed, 8 3D, 16 mesh, 32 closed in N, 64 polyface
    double startWidth = 0, endWidth = 0;
    Vec3 elevation;
    std::int16_t meshM = 0, meshN = 0, smoothType = 0;
    std::vector<PolyVertex> vertices;
};
struct SplineGeom {
    std::int16_t flags = 0, degree = 3;
    std::vector<double> knots, weights;
    std::vector<Vec3> controlPoints, fitPoints;
    Vec3 startTangent, endTangent;
};
// SOLID, TRACE and 3DFACE.
struct QuadGeom {
    Vec3 corner[4];
    std::int16_t invisibleEdges = 0;
};
struct TextGeom {
    Vec3 insert, align;
    double height = 1, rotation = 0, widthFactor = 1, oblique = 0;
    Handle style = 0;
    std::string text;
    std::int16_t hjust = 0, vjust = 0, generation = 0;
    // ATTRIB and ATTDEF only.
    std::string tag, prompt;
    std::int16_t attFlags = 0, fieldLength = 0;
};
struct MTextGeom {
    Vec3 insert, xdir{1, 0, 0};
    double height = 1, refWidth = 0, rotation = 0, lineSpacing = 1;
    std::int16_t attachment = 1, drawingDirection = 1, lineSpacingStyle = 1;
    Handle style = 0;
    std::string text;
    // Columns (read, not written): 0 none, 1 static, 2 dynamic; their width and gutter, the
    // text's height (46) and the heights of dynamic columns of their own heights.
    std::int16_t columnType = 0;
    bool columnAutoHeight = false;
    double columnWidth = 0, columnGutter = 0, definedHeight = 0;
    std::vector<double> columnHeights;
};
struct Entity;
struct InsertGeom {
    std::string block;
    Vec3 insert, scale{1, 1, 1};
    double rotation = 0, columnSpacing = 0, rowSpacing = 0;
    std::int16_t columns = 1, rows = 1;
    std::vector<Entity> attribs;
};
struct DimensionGeom {
    std::string block, style, text;
    Vec3 defPoint, textMid, defPoint2, defPoint3, defPoint4, defPoint5, arcPoint;
    std::int16_t dimType = 0, attachment = 0;
    double angle = 0, obliqueAngle = 0, textRotation = 0, leaderLength = 0;
};
struct LeaderGeom {
    std::string style;
    std::int16_t arrowHead = 1, pathType = 0, creation = 3;
    double textHeight = 0, textWidth = 0;
    std::vector<Vec3> vertices;
};
struct HatchEdge {
    std::int16_t type = 1;                  // 1 line, 2 circular arc, 3 elliptic arc, 4 spline
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // line: start, end; arcs: centre, major axis end
    double radius = 0;                      // arc radius; ellipse: minor/major ratio
    double startAngle = 0, endAngle = 0;    // radians
    bool ccw = true;
    // spline edges
    std::int16_t degree = 3;
    bool rational = false, periodic = false;
    std::vector<double> knots, weights;
    std::vector<Vec3> controlPoints, fitPoints;
};
struct HatchPath {
    std::int32_t flags = 0;  // 1 external, 2 polyline, 4 derived, 16 outermost ...
    bool hasBulge = false, closed = true;
    std::vector<LwVertex> polyline;  // x, y, bulge used
    std::vector<HatchEdge> edges;
};
struct PatternLine {
    double angle = 0, baseX = 0, baseY = 0, offsetX = 0, offsetY = 0;
    std::vector<double> dashes;
};
struct HatchGeom {
    std::string pattern = "SOLID";
    Vec3 elevation;
    std::int16_t solid = 1, associative = 0, style = 0, patternType = 1, isDouble = 0;
    double patternAngle = 0, patternScale = 1, pixelSize = 0;
    std::vector<HatchPath> paths;
    std::vector<PatternLine> patternLines;
    std::vector<Vec3> seeds;
    // Boundary and seed data written in the hatch chain layout (HatchChain.h) by a host
    // that builds hatches; read into paths and seeds when the entity is added or updated.
    BlockChainRef boundaryChain, seedChain;
    std::int32_t chainPathCount = 0;
};
// IMAGE and WIPEOUT.
struct ImageGeom {
    Vec3 insert, u{1, 0, 0}, v{0, 1, 0};
    double width = 1, height = 1;  // size in pixels
    Handle imageDef = 0;
    std::int16_t flags = 7, clipping = 0, brightness = 50, contrast = 50, fade = 0;
    std::int16_t clipType = 1;
    std::vector<Vec3> clip;     // pixel coordinates
    bool clipInverted = false;  // show what lies outside the boundary (2010 and later)
};
struct ViewportGeom {
    Vec3 center, viewCenter, viewTarget, viewDirection{0, 0, 1};
    double width = 0, height = 0, viewHeight = 1, twist = 0, lensLength = 50;
    std::int16_t status = 0, id = 0;
    std::int32_t flags = 0;
};
struct UnknownGeom {
    std::string name;
    std::vector<RawGroup> groups;
};

// The larger records live outside the entity, so that the many small ones (lines, arcs,
// solids) stay compact in memory.
template <class T>
class Box {
public:
    Box() : p_(std::make_unique<T>()) {}
    Box(T v) : p_(std::make_unique<T>(std::move(v))) {}
    Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* get() { return p_.get(); }
    const T* get() const { return p_.get(); }

private:
    std::unique_ptr<T> p_;
};
template <class T>
inline constexpr bool kBoxed = false;
template <>
inline constexpr bool kBoxed<SplineGeom> = true;
template <>
inline constexpr bool kBoxed<TextGeom> = true;
template <>
inline constexpr bool kBoxed<MTextGeom> = true;
template <>
inline constexpr bool kBoxed<InsertGeom> = true;
template <>
inline constexpr bool kBoxed<DimensionGeom> = true;
template <>
inline constexpr bool kBoxed<LeaderGeom> = true;
template <>
inline constexpr bool kBoxed<HatchGeom> = true;
template <>
inline constexpr bool kBoxed<ImageGeom> = true;
template <>
inline constexpr bool kBoxed<ViewportGeom> = true;
template <>
inline constexpr bool kBoxed<EllipseGeom> = true;
template <>
inline constexpr bool kBoxed<PolylineGeom> = true;
template <>
inline constexpr bool kBoxed<QuadGeom> = true;
template <>
inline constexpr bool kBoxed<UnknownGeom> = true;

template <class T>
T& Unbox(T& v) {
    return v;
}
template <class T>
T& Unbox(Box<T>& v) {
    return *v;
}

using Geometry =
    std::variant<std::monostate, LineGeom, PointGeom, CircleGeom, ArcGeom, Box<EllipseGeom>,
                 LwPolylineGeom, Box<PolylineGeom>, Box<SplineGeom>, Box<QuadGeom>, Box<TextGeom>,
                 Box<MTextGeom>, Box<InsertGeom>, Box<DimensionGeom>, Box<LeaderGeom>,
                 Box<HatchGeom>, Box<ImageGeom>, Box<ViewportGeom>, Box<UnknownGeom>>;

// Extended data of an entity: most have none, and then it costs one pointer.
class RawGroups {
public:
    RawGroups() = default;
    RawGroups(std::initializer_list<RawGroup> groups) { *this = std::vector<RawGroup>(groups); }
    RawGroups(const RawGroups& o) { *this = o.list(); }
    RawGroups(RawGroups&&) noexcept = default;
    RawGroups& operator=(const RawGroups& o) { return *this = o.list(); }
    RawGroups& operator=(RawGroups&&) noexcept = default;
    RawGroups& operator=(const std::vector<RawGroup>& groups) {
        if (groups.empty()) {
            p_.reset();
        } else {
            p_ = std::make_unique<std::vector<RawGroup>>(groups);
        }
        return *this;
    }
    RawGroups& operator=(std::initializer_list<RawGroup> groups) {
        return *this = std::vector<RawGroup>(groups);
    }
    operator const std::vector<RawGroup>&() const { return list(); }

    bool empty() const { return !p_ || p_->empty(); }
    std::size_t size() const { return p_ ? p_->size() : 0; }
    const RawGroup& operator[](std::size_t i) const { return (*p_)[i]; }
    std::vector<RawGroup>::const_iterator begin() const { return list().begin(); }
    std::vector<RawGroup>::const_iterator end() const { return list().end(); }
    void clear() { p_.reset(); }
    void push_back(RawGroup g) {
        if (!p_) {
            p_ = std::make_unique<std::vector<RawGroup>>();
        }
        p_->push_back(std::move(g));
    }

private:
    const std::vector<RawGroup>& list() const {
        static const std::vector<RawGroup> kNone;
        return p_ ? *p_ : kNone;
    }
    std::unique_ptr<std::vector<RawGroup>> p_;
};

// The fields are ordered so that one takes as little room as it can: a drawing may hold
// millions.
struct Entity {
    std::int16_t type = kEntNone;
    std::int16_t color = kColorByLayer;
    std::int16_t lineweight = -1;
    bool invisible = false, paperSpace = false;
    std::int32_t trueColor = -1;  // 0xRRGGBB or -1
    Handle handle = 0, owner = 0, layer = 0, linetype = 0;
    double linetypeScale = 1, thickness = 0;
    Vec3 extrusion{0, 0, 1};
    RawGroups xdata;
    Geometry geom;

    template <class T>
    T& as() {
        if constexpr (kBoxed<T>) {
            return *std::get<Box<T>>(geom);
        } else {
            return std::get<T>(geom);
        }
    }
    template <class T>
    const T& as() const {
        if constexpr (kBoxed<T>) {
            return *std::get<Box<T>>(geom);
        } else {
            return std::get<T>(geom);
        }
    }
    template <class T>
    T* get() {
        if constexpr (kBoxed<T>) {
            auto* b = std::get_if<Box<T>>(&geom);
            return b ? b->get() : nullptr;
        } else {
            return std::get_if<T>(&geom);
        }
    }
    template <class T>
    const T* get() const {
        if constexpr (kBoxed<T>) {
            const auto* b = std::get_if<Box<T>>(&geom);
            return b ? b->get() : nullptr;
        } else {
            return std::get_if<T>(&geom);
        }
    }
    template <class T>
    void set(T v) {
        if constexpr (kBoxed<T>) {
            geom = Box<T>(std::move(v));
        } else {
            geom = std::move(v);
        }
    }
};

// Gives an entity of the type its `type` holds the geometry record of that kind (default
// values); other fields are kept.
void ResetGeometry(Entity& e);

}  // namespace dwgkit
