#include "dwgkit/RawEntities.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "dwgkit/ProxyGraphics.h"

namespace dwgkit {

namespace {

// Counts read from a file are trusted no further than this.
constexpr std::size_t kMaxItems = 1u << 20;

double Real(const RawGroup& g) {
    double v = 0;
    const char* b = g.value.data();
    const char* e = b + g.value.size();
    while (b < e && *b == ' ')
        ++b;
    if (b < e && *b == '+')
        ++b;
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && std::isfinite(v) ? v : 0;
}

long Whole(const RawGroup& g) {
    return std::lround(Real(g));
}

// Reads the groups of a record in order.
class Reader {
public:
    explicit Reader(const std::vector<RawGroup>& groups) : g_(groups) {}
    bool more() const { return i_ < g_.size(); }
    const RawGroup& peek() const { return g_[i_]; }
    const RawGroup& take() { return g_[i_++]; }
    // A point whose x has code c: its y (c + 10) and z (c + 20) follow where present.
    Vec3 point(const RawGroup& x) {
        Vec3 p{Real(x), 0, 0};
        if (more() && peek().code == x.code + 10)
            p.y = Real(take());
        if (more() && peek().code == x.code + 20)
            p.z = Real(take());
        return p;
    }

private:
    const std::vector<RawGroup>& g_;
    std::size_t i_ = 0;
};

bool Named(const UnknownGeom& g, std::string_view name) {
    return g.name == name;
}

Entity Child(const Entity& parent) {
    Entity c;
    c.layer = parent.layer;
    c.color = kColorByBlock;
    c.linetype = parent.linetype;
    return c;
}

void AddPolyline(const Entity& parent, const std::vector<Vec3>& pts, bool closed,
                 std::vector<Entity>& out) {
    if (pts.size() < 2)
        return;
    Entity& c = out.emplace_back(Child(parent));
    c.type = kEntLwPolyline;
    LwPolylineGeom g;
    g.flags = closed ? 1 : 0;
    for (const Vec3& p : pts)
        g.vertices.push_back({p.x, p.y});
    c.set(std::move(g));
}

// A closed filled arrowhead with its tip at tip, pointing away from from.
void AddArrowhead(const Entity& parent, Vec3 tip, Vec3 from, double size,
                  std::vector<Entity>& out) {
    double dx = tip.x - from.x, dy = tip.y - from.y;
    const double len = std::hypot(dx, dy);
    if (!(size > 0) || !(len > 0))
        return;
    dx /= len, dy /= len;
    const Vec3 back{tip.x - dx * size, tip.y - dy * size, 0};
    const double h = size / 6;
    Entity& c = out.emplace_back(Child(parent));
    c.type = kEntSolid;
    QuadGeom q;
    q.corner[0] = tip;
    q.corner[1] = tip;
    q.corner[2] = {back.x - dy * h, back.y + dx * h, 0};
    q.corner[3] = {back.x + dy * h, back.y - dx * h, 0};
    c.set(q);
}

// ---- MESH ----

void ExpandMesh(const Entity& e, std::vector<Entity>& out) {
    Reader r(e.as<UnknownGeom>().groups);
    std::vector<Vec3> vertices;
    while (r.more()) {
        const RawGroup& g = r.take();
        if (g.code == 92 && vertices.empty()) {
            const long n = Whole(g);
            while (r.more() && r.peek().code == 10 && vertices.size() < kMaxItems &&
                   static_cast<long>(vertices.size()) < n)
                vertices.push_back(r.point(r.take()));
        } else if (g.code == 93) {
            // The face list: a vertex count, then the vertices' indices, face after face.
            long left = std::min<long>(Whole(g), static_cast<long>(kMaxItems));
            std::vector<Vec3> face;
            while (left > 0 && r.more() && r.peek().code == 90) {
                long n = Whole(r.take());
                --left;
                face.clear();
                for (; n > 0 && left > 0 && r.more() && r.peek().code == 90; --n, --left) {
                    const long k = Whole(r.take());
                    if (k >= 0 && k < static_cast<long>(vertices.size()))
                        face.push_back(vertices[static_cast<std::size_t>(k)]);
                }
                AddPolyline(e, face, true, out);
            }
        }
    }
}

// ---- MLINE ----

void ExpandMLine(const Entity& e, std::vector<Entity>& out) {
    Reader r(e.as<UnknownGeom>().groups);
    long flags = 0, elements = 0;
    // Element k's points, vertex after vertex.
    std::vector<std::vector<Vec3>> lines;
    Vec3 vertex, miter;
    int element = -1;
    while (r.more()) {
        const RawGroup& g = r.take();
        switch (g.code) {
            case 71:
                flags = Whole(g);
                break;
            case 73:
                elements = std::min<long>(std::max<long>(Whole(g), 0), 1024);
                lines.assign(static_cast<std::size_t>(elements), {});
                break;
            case 11:
                vertex = r.point(g);
                element = -1;
                break;
            case 13:
                miter = r.point(g);
                break;
            case 74: {
                // The element's parameters: the first is its distance from the vertex along
                // the miter (the others break it into dashes, which are not drawn).
                ++element;
                const long n = Whole(g);
                if (n > 0 && r.more() && r.peek().code == 41 && element < elements) {
                    const double t = Real(r.take());
                    auto& line = lines[static_cast<std::size_t>(element)];
                    if (line.size() < kMaxItems)
                        line.push_back({vertex.x + miter.x * t, vertex.y + miter.y * t,
                                        vertex.z + miter.z * t});
                }
                break;
            }
            default:
                break;
        }
    }
    for (const auto& line : lines)
        AddPolyline(e, line, (flags & 2) != 0, out);
}

// ---- MULTILEADER ----

struct Leader {
    Vec3 landing, dogleg;
    bool hasLanding = false, hasDogleg = false;
    double doglegLength = 0;
    std::vector<std::vector<Vec3>> lines;
};

struct MLeaderData {
    double scale = 1, textHeight = 0, arrowSize = 0;
    bool hasText = false, hasBlock = false;
    std::string text;
    Vec3 textAt, textDirection{1, 0, 0};
    double textWidth = 0, textRotation = 0;
    Handle textStyle = 0;
    long attachment = 1;
    Handle block = 0;
    Vec3 blockAt, blockScale{1, 1, 1};
    double blockRotation = 0;
    std::vector<Leader> leaders;
    long lineType = 1;  // 0 none, 1 straight, 2 spline (drawn straight)
    bool landing = true, dogleg = true;
};

Handle HexHandle(const RawGroup& g) {
    Handle h = 0;
    std::from_chars(g.value.data(), g.value.data() + g.value.size(), h, 16);
    return h;
}

MLeaderData ReadMLeader(const UnknownGeom& u) {
    MLeaderData m;
    Reader r(u.groups);
    bool inContext = false;
    Leader* leader = nullptr;
    std::vector<Vec3>* line = nullptr;
    while (r.more()) {
        const RawGroup& g = r.take();
        if (g.code == 300 && g.value == "CONTEXT_DATA{") {
            inContext = true;
            continue;
        }
        if (!inContext) {
            // After the context: the leader's own properties.
            switch (g.code) {
                case 170:
                    m.lineType = Whole(g);
                    break;
                case 290:
                    m.landing = Whole(g) != 0;
                    break;
                case 291:
                    m.dogleg = Whole(g) != 0;
                    break;
                default:
                    break;
            }
            continue;
        }
        if (g.code == 301 && g.value == "}") {
            inContext = false;
            continue;
        }
        if (g.code == 302 && g.value == "LEADER{") {
            leader = m.leaders.size() < kMaxItems ? &m.leaders.emplace_back() : nullptr;
            continue;
        }
        if (g.code == 303 && g.value == "}") {
            leader = nullptr;
            continue;
        }
        if (leader) {
            if (g.code == 304 && g.value == "LEADER_LINE{") {
                line = leader->lines.size() < kMaxItems ? &leader->lines.emplace_back() : nullptr;
            } else if (g.code == 305 && g.value == "}") {
                line = nullptr;
            } else if (line && g.code == 10) {
                if (line->size() < kMaxItems)
                    line->push_back(r.point(g));
            } else if (!line) {
                switch (g.code) {
                    case 290:
                        leader->hasLanding = Whole(g) != 0;
                        break;
                    case 291:
                        leader->hasDogleg = Whole(g) != 0;
                        break;
                    case 10:
                        leader->landing = r.point(g);
                        break;
                    case 11:
                        leader->dogleg = r.point(g);
                        break;
                    case 40:
                        leader->doglegLength = Real(g);
                        break;
                    default:
                        break;
                }
            }
            continue;
        }
        switch (g.code) {
            case 40:
                m.scale = Real(g);
                break;
            case 41:
                m.textHeight = Real(g);
                break;
            case 140:
                m.arrowSize = Real(g);
                break;
            case 290:
                m.hasText = Whole(g) != 0;
                break;
            case 296:
                m.hasBlock = Whole(g) != 0;
                break;
            case 304:
                m.text = g.value;
                break;
            case 340:
                m.textStyle = HexHandle(g);
                break;
            case 12:
                m.textAt = r.point(g);
                break;
            case 13:
                m.textDirection = r.point(g);
                break;
            case 42:
                m.textRotation = Real(g);
                break;
            case 43:
                m.textWidth = Real(g);
                break;
            case 171:
                m.attachment = Whole(g);
                break;
            case 341:
                m.block = HexHandle(g);
                break;
            case 15:
                m.blockAt = r.point(g);
                break;
            case 16:
                m.blockScale = r.point(g);
                break;
            case 46:
                m.blockRotation = Real(g);
                break;
            default:
                break;
        }
    }
    return m;
}

void ExpandMLeader(const Entity& e, const Drawing& d, std::vector<Entity>& out) {
    const MLeaderData m = ReadMLeader(e.as<UnknownGeom>());
    for (const Leader& l : m.leaders) {
        for (const auto& pts : l.lines) {
            if (pts.empty() || m.lineType == 0)
                continue;
            // From the arrow's tip through the line's vertices to where the landing starts.
            std::vector<Vec3> all = pts;
            if (l.hasLanding)
                all.push_back(l.landing);
            AddPolyline(e, all, false, out);
            if (all.size() >= 2)
                AddArrowhead(e, all[0], all[1], m.arrowSize, out);
        }
        if (m.landing && m.dogleg && l.hasLanding && l.hasDogleg && l.doglegLength > 0) {
            const Vec3& v = l.dogleg;
            AddPolyline(e,
                        {l.landing,
                         {l.landing.x + v.x * l.doglegLength, l.landing.y + v.y * l.doglegLength,
                          l.landing.z + v.z * l.doglegLength}},
                        false, out);
        }
    }
    if (m.hasText && !m.text.empty() && m.textHeight > 0) {
        Entity& c = out.emplace_back(Child(e));
        c.type = kEntMText;
        MTextGeom t;
        t.insert = m.textAt;
        t.xdir = m.textDirection;
        t.height = m.textHeight;
        t.refWidth = m.textWidth;
        t.rotation = m.textRotation;
        t.attachment =
            static_cast<std::int16_t>(m.attachment >= 1 && m.attachment <= 9 ? m.attachment : 1);
        t.style = m.textStyle;
        t.text = m.text;
        c.set(std::move(t));
    }
    if (m.hasBlock && m.block) {
        for (const auto& b : d.blocks) {
            if (b->recordHandle != m.block)
                continue;
            Entity& c = out.emplace_back(Child(e));
            c.type = kEntInsert;
            InsertGeom ins;
            ins.block = b->name;
            ins.insert = m.blockAt;
            ins.scale = m.blockScale;
            ins.rotation = m.blockRotation;
            c.set(std::move(ins));
            break;
        }
    }
}

}  // namespace

bool RawBlockReference(const UnknownGeom& g, std::string& block, Vec3& at) {
    const bool table = Named(g, "ACAD_TABLE");
    if (!table && !Named(g, "ARC_DIMENSION"))
        return false;
    Reader r(g.groups);
    block.clear();
    at = {};
    bool placed = !table;
    while (r.more() && (block.empty() || !placed)) {
        const RawGroup& x = r.take();
        if (x.code == 2 && block.empty())
            block = x.value;
        else if (x.code == 10 && !placed) {
            at = r.point(x);
            placed = true;
        }
    }
    return !block.empty();
}

bool RawUnbounded(const UnknownGeom& g, Unbounded& out) {
    const bool xline = Named(g, "XLINE");
    if (!xline && !Named(g, "RAY"))
        return false;
    Reader r(g.groups);
    bool base = false, direction = false;
    out = {};
    out.bothWays = xline;
    while (r.more()) {
        const RawGroup& x = r.take();
        if (x.code == 10 && !base) {
            out.base = r.point(x);
            base = true;
        } else if (x.code == 11 && !direction) {
            out.direction = r.point(x);
            direction = true;
        }
    }
    const Vec3& v = out.direction;
    return base && direction && std::hypot(v.x, v.y, v.z) > 0;
}

std::vector<Entity> ExpandRawEntity(const Entity& e, const Drawing& d) {
    std::vector<Entity> out;
    const auto* g = e.get<UnknownGeom>();
    if (!g)
        return out;
    if (Named(*g, "MESH"))
        ExpandMesh(e, out);
    else if (Named(*g, "MLINE"))
        ExpandMLine(e, out);
    else if (Named(*g, "MULTILEADER") || Named(*g, "MLEADER"))
        ExpandMLeader(e, d, out);
    else if (Named(*g, "ACAD_PROXY_ENTITY"))
        out = ExpandProxyGraphics(e, ProxyGraphicsBytes(*g), d);
    return out;
}

}  // namespace dwgkit
