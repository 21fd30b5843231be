#include "dwgkit/HatchGroups.h"

#include <cstdint>

namespace dwgkit {

namespace {

// The groups after a count, each taken when its code is the next one.
class Cursor {
public:
    explicit Cursor(ReadContext& c) : c_(c) {}
    int peek() const { return c_.peek(); }
    const DxfToken& take() { return c_.take(); }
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
    bool path(HatchPath& p) {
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
                c_.handle(take());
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
                    ed.startAngle = a * kDegree;
                if (opt(51, a))
                    ed.endAngle = a * kDegree;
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
    ReadContext& c_;
};

void WriteEdge(const HatchEdge& ed, DxfOutput& o) {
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
            o.real(50, ed.startAngle / kDegree);
            o.real(51, ed.endAngle / kDegree);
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
            if (o.version() >= kVersion2004) {
                o.int32(97, static_cast<std::int32_t>(ed.fitPoints.size()));
                for (const auto& f : ed.fitPoints)
                    o.point2(11, f.x, f.y);
            }
            break;
    }
}

}  // namespace

// Only the first count is the paths' (a later 91 is not read).
bool ReadHatchPaths(HatchGeom& h, const Group<HatchGeom>&, const DxfToken& t, ReadContext& c) {
    if (c.seen) {
        return false;
    }
    c.seen = true;
    Cursor p(c);
    const std::int64_t n = t.asInt();
    for (std::int64_t k = 0; k < n && p.peek() == 92; ++k) {
        HatchPath path;
        const bool ok = p.path(path);
        h.paths.push_back(std::move(path));
        if (!ok)
            break;
    }
    return true;
}

void WriteHatchPaths(const HatchGeom& h, const Group<HatchGeom>& f, WriteContext& c) {
    DxfOutput& o = c.out;
    o.int32(f.code, static_cast<std::int32_t>(h.paths.size()));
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
            for (const auto& ed : p.edges)
                WriteEdge(ed, o);
        }
        o.int32(97, 0);
    }
}

bool ReadPatternLines(HatchGeom& h, const Group<HatchGeom>&, const DxfToken& t, ReadContext& c) {
    Cursor p(c);
    const std::int64_t n = t.asInt();
    for (std::int64_t k = 0; k < n && p.peek() == 53; ++k) {
        PatternLine pl;
        pl.angle = p.take().asReal() * kDegree;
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
    return true;
}

void WritePatternLines(const HatchGeom& h, const Group<HatchGeom>& f, WriteContext& c) {
    DxfOutput& o = c.out;
    o.int16(f.code, static_cast<int>(h.patternLines.size()));
    for (const auto& pl : h.patternLines) {
        o.real(53, pl.angle / kDegree);
        o.real(43, pl.baseX);  // base point: 43 and 44, not a 10-apart pair
        o.real(44, pl.baseY);
        o.real(45, pl.offsetX);
        o.real(46, pl.offsetY);
        o.int16(79, static_cast<int>(pl.dashes.size()));
        for (double d : pl.dashes)
            o.real(49, d);
    }
}

bool ReadSeeds(HatchGeom& h, const Group<HatchGeom>&, const DxfToken& t, ReadContext& c) {
    Cursor p(c);
    const std::int64_t n = t.asInt();
    for (std::int64_t k = 0; k < n && p.peek() == 10; ++k) {
        Vec3 s;
        p.xy(10, s.x, s.y);
        h.seeds.push_back(s);
    }
    return true;
}

void WriteSeeds(const HatchGeom& h, const Group<HatchGeom>& f, WriteContext& c) {
    c.out.int32(f.code, static_cast<std::int32_t>(h.seeds.size()));
    for (const auto& s : h.seeds)
        c.out.point2(10, s.x, s.y);
}

}  // namespace dwgkit
