// The drawing back-end: current point, polygon buffer, arcs and circles, pages.
#include "engine/hpgl/HpglBackend.h"

#include <cmath>
#include <cstdio>

#include "engine/hpgl/HpglFixed.h"
#include "engine/hpgl/HpglUnits.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int Pen(const HpglState& s) {
    return HpglPenIndex(s.pen);
}

void Append(HpglState& s, HpglPolygonElement a, HpglPolygonElement b) {
    s.polygon.push_back(a);
    s.polygon.push_back(b);
}

HpglPoint3 ToMm(HpglPlotterPoint p) {
    return {p.x * kHpglMmPerUnit, p.y * kHpglMmPerUnit, 0};
}

}  // namespace

int HpglPenIndex(HpglFixed pen) {
    if (pen < 0) {
        return 0;
    }
    if (pen <= 255) {
        return static_cast<int>(pen);
    }
    return static_cast<int>((pen - 1) % 255 + 1);
}

void HpglMoveTo(HpglState& s, double X, double Y) {
    s.cur = HpglPoint3{X * kHpglMmPerUnit, Y * kHpglMmPerUnit, 0};
}

void HpglDrawTo(HpglState& s, double X, double Y) {
    const HpglPoint3 p{X * kHpglMmPerUnit, Y * kHpglMmPerUnit, 0};
    if (s.polygonMode) {
        Append(s, {s.cur.x, s.cur.y, s.cur.z}, {p.x, p.y, 0});
    } else if (s.out != nullptr) {
        s.out->Line(s.cur, p, Pen(s));
        ++s.entities;
    }
    s.cur = p;
}

void HpglPolygonStart(HpglState& s) {
    s.polygon.clear();
    s.subpathStart = 0;
    s.polygonMode = true;
}

void HpglPolygonClose(HpglState& s, bool keepMode) {
    if (s.subpathStart < s.polygon.size()) {
        const HpglPolygonElement first = s.polygon[s.subpathStart];
        if (std::fabs(s.cur.x - first.x) > 0.0001 || std::fabs(s.cur.y - first.y) > 0.0001) {
            Append(s, {s.cur.x, s.cur.y, s.cur.z}, {first.x, first.y, 0});
            s.cur = HpglPoint3{first.x, first.y, first.flag};
            HpglSetPositionFromPoint(s);
        }
    }
    if (keepMode || (!s.polygon.empty() && s.polygon.back().flag < 1.0)) {
        Append(s, {0, 0, 0}, {0, 0, kHpglSeparatorFlag});
        s.subpathStart = s.polygon.size();
    }
    if (!keepMode) {
        s.polygonMode = false;
    }
}

void HpglPolygonFill(HpglState& s) {
    if (!s.polygon.empty() && s.out != nullptr) {
        s.out->Hatch(s.polygon, Pen(s));
        ++s.entities;
    }
}

void HpglPolygonEdges(HpglState& s) {
    if (s.polygon.size() <= 2 || s.out == nullptr) {
        return;
    }
    for (std::size_t i = 0; i + 1 < s.polygon.size(); i += 2) {
        const HpglPolygonElement& a = s.polygon[i];
        const HpglPolygonElement& b = s.polygon[i + 1];
        if (HpglIsSeparator(b)) {
            continue;
        }
        if (HpglIsArcEdge(a)) {
            // An arc edge is drawn as the arc it is.
            s.out->Arc(HpglPoint3{a.x, a.y, 0}, a.flag, b.x, b.y, Pen(s));
            ++s.entities;
        } else {
            s.out->Line(HpglPoint3{a.x, a.y, a.flag}, HpglPoint3{b.x, b.y, b.flag}, Pen(s));
            ++s.entities;
        }
    }
}

void HpglEmitArc(HpglState& s, HpglPoint centre, HpglFixed radius, HpglFixed sweep) {
    const HpglPoint3 m = ToMm(HpglToPlotter(s, centre));
    if (sweep == kHpglFullTurn) {
        const HpglPoint3 e = ToMm(HpglToPlotter(s, HpglPoint{centre.x + radius, centre.y}));
        const double r = std::hypot(e.x - m.x, e.y - m.y);
        if (s.out != nullptr) {
            s.out->Circle(m, r, Pen(s));
            ++s.entities;
        }
        return;
    }
    if (sweep == 0) {
        return;  // no arc at all (an arc with equal end angles would be a full circle)
    }
    double sw = static_cast<double>(sweep) * 1.7453292519943296e-6;
    if (s.scaling && s.sx * s.sy < 0) {
        sw = -sw;
    }
    const HpglPoint3 q = s.cur;
    double a0;
    if (q.y == m.y && q.x != m.x) {
        a0 = q.x <= m.x ? kPi : 0;
    } else if (q.x == m.x && q.y != m.y) {
        a0 = q.y <= m.y ? 1.5 * kPi : 0.5 * kPi;
    } else if (q.x == m.x && q.y == m.y) {
        a0 = 0;
    } else {
        a0 = std::atan2(q.y - m.y, q.x - m.x);
        if (a0 < 0) {
            a0 += 2 * kPi;
        }
    }
    double a1 = a0 + sw;
    if (a1 < 0) {
        a1 += 2 * kPi;
    } else if (a1 > 2 * kPi) {
        a1 -= 2 * kPi;
    }
    const double r = std::hypot(q.x - m.x, q.y - m.y);
    s.cur = HpglPoint3{m.x + r * std::cos(a1), m.y + r * std::sin(a1), 0};
    const double from = sw < 0 ? a1 : a0;
    const double to = sw < 0 ? a0 : a1;
    if (s.polygonMode) {
        Append(s, {m.x, m.y, r}, {from, to, 0});
    } else if (s.out != nullptr) {
        s.out->Arc(m, r, from, to, Pen(s));
        ++s.entities;
    }
    HpglSetPositionFromPoint(s);
}

void HpglNewPage(HpglState& s, bool first) {
    if (first) {
        s.pageCounter = 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "Page%d", s.pageCounter);
    ++s.pageCounter;
    if (s.out != nullptr) {
        s.out->NewPage(name);
    }
}

void HpglSetPositionFromPoint(HpglState& s) {
    s.pos = HpglFromPlotter(s, HpglPoint{HpglRound32(s.cur.x * kHpglUnitsPerMm),
                                         HpglRound32(s.cur.y * kHpglUnitsPerMm)});
}
