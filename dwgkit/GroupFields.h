// Table-driven reading of DXF groups into an entity record: a table names, for each group
// code of the record, how its value is read and the member it goes to, and which known
// groups the record does not keep, e.g.
//
//     const PointField<ArcGeom> kArcPoints[] = {{10, &ArcGeom::center}};
//     const GroupField<ArcGeom> kArcFields[] = {
//         {40, Value<&ArcGeom::radius>},
//         {50, Angle<&ArcGeom::startAngle>},
//         {51, Angle<&ArcGeom::endAngle>},
//     };
//     const GroupTable<ArcGeom> kArc{kArcPoints, kArcFields};
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dwgkit/EntityCodec.h"

namespace dwgkit {

inline constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Sets a coordinate of p when the code is base, base+10 or base+20.
inline bool Coord(Vec3& p, int base, const DxfToken& t) {
    if (t.code == base) {
        p.x = t.asReal();
    } else if (t.code == base + 10) {
        p.y = t.asReal();
    } else if (t.code == base + 20) {
        p.z = t.asReal();
    } else {
        return false;
    }
    return true;
}

// A point list given as repeated groups: base starts a new point, base+10 (and base+20
// where the list has three axes) set the coordinates of the last one.
inline bool ListCoord(std::vector<Vec3>& list, int base, const DxfToken& t, int axes = 3) {
    if (t.code == base) {
        list.emplace_back().x = t.asReal();
    } else if (t.code == base + 10) {
        if (!list.empty()) {
            list.back().y = t.asReal();
        }
    } else if (t.code == base + 20 && axes == 3) {
        if (!list.empty()) {
            list.back().z = t.asReal();
        }
    } else {
        return false;
    }
    return true;
}

template <class G>
using GroupSetter = void (*)(G& g, const DxfToken& t, ReadContext& c);

template <class G>
struct GroupField {
    int code;
    GroupSetter<G> set;
};

template <class G>
struct PointField {
    int base;  // x; y and z at base+10 and base+20
    Vec3 G::*point;
};

template <class G>
struct GroupTable {
    constexpr GroupTable(std::span<const PointField<G>> p, std::span<const GroupField<G>> f = {},
                         std::span<const int> i = {})
        : points(p), fields(f), ignored(i) {}
    std::span<const PointField<G>> points;
    std::span<const GroupField<G>> fields;
    std::span<const int> ignored;  // known groups whose values the record does not keep
};

template <auto M>
struct MemberOf;
template <class G, class T, T G::*M>
struct MemberOf<M> {
    using Record = G;
    using Type = T;
};

// The value in the member's own type: a real, a 16- or 32-bit integer, a flag (non-zero)
// or a text in the drawing's code page.
template <auto M>
void Value(typename MemberOf<M>::Record& g, const DxfToken& t, ReadContext& c) {
    using T = typename MemberOf<M>::Type;
    if constexpr (std::is_same_v<T, double>) {
        g.*M = t.asReal();
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
        g.*M = t.asShort();
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        g.*M = static_cast<std::int32_t>(t.asInt());
    } else if constexpr (std::is_same_v<T, bool>) {
        g.*M = t.asShort() != 0;
    } else {
        static_assert(std::is_same_v<T, std::string>);
        g.*M = c.str(t);
    }
}

// One axis of a vector member.
template <auto M, double Vec3::*Axis>
void AxisValue(typename MemberOf<M>::Record& g, const DxfToken& t, ReadContext&) {
    (g.*M).*Axis = t.asReal();
}

// An angle in degrees, kept in radians.
template <auto M>
void Angle(typename MemberOf<M>::Record& g, const DxfToken& t, ReadContext&) {
    g.*M = t.asReal() * kDegree;
}

// A text style by name.
template <auto M>
void Style(typename MemberOf<M>::Record& g, const DxfToken& t, ReadContext& c) {
    g.*M = c.style(t);
}

// A handle of another object.
template <auto M>
void Reference(typename MemberOf<M>::Record& g, const DxfToken& t, ReadContext& c) {
    g.*M = c.handle(t);
}

// Reads t into g when the table names its code; false when it does not. The table is a
// constant, so that each record's look-up compiles to plain comparisons.
template <const auto& table, class G>
bool ReadGroup(G& g, const DxfToken& t, ReadContext& c) {
    constexpr std::size_t nPoints = table.points.size();
    constexpr std::size_t nFields = table.fields.size();
    constexpr std::size_t nIgnored = table.ignored.size();
    bool found = false;
    [&]<std::size_t... P, std::size_t... F, std::size_t... I>(
        std::index_sequence<P...>, std::index_sequence<F...>, std::index_sequence<I...>) {
        found = (Coord(g.*table.points[P].point, table.points[P].base, t) || ...) ||
                ((t.code == table.fields[F].code && (table.fields[F].set(g, t, c), true)) || ...) ||
                ((t.code == table.ignored[I]) || ...);
    }
    (std::make_index_sequence<nPoints>(), std::make_index_sequence<nFields>(),
     std::make_index_sequence<nIgnored>());
    return found;
}

}  // namespace dwgkit
