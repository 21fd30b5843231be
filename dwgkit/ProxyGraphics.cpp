#include "dwgkit/ProxyGraphics.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "dwgkit/CodePage.h"
#include "dwgkit/text/CodePages.h"
#include "platform/AsciiText.h"
#include "platform/ByteOrder.h"

namespace dwgkit {

namespace {

// Graphics larger than this are not read: no real entity comes near it.
constexpr std::size_t kMaxBytes = 64u << 20;

// Command codes of the graphics list.
enum : std::int32_t {
    kCircle = 2,
    kCircle3P = 3,
    kArc = 4,
    kArc3P = 5,
    kPolyline = 6,
    kPolygon = 7,
    kText = 10,
    kText2 = 11,
    kColor = 14,
    kLayer = 16,
    kFill = 20,
    kTrueColor = 22,
    kPushMatrix = 29,
    kPushMatrix2 = 30,
    kPopMatrix = 31,
    kUnicodeText = 36,
    kUnicodeText2 = 38,
};

// The bytes of one command after its size and code. Every read checks what is left.
class Body {
public:
    Body(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool i32(std::int32_t& v) {
        if (n_ - at_ < 4)
            return false;
        v = static_cast<std::int32_t>(platform::Le32(p_ + at_));
        at_ += 4;
        return true;
    }
    bool real(double& v) {
        if (n_ - at_ < 8)
            return false;
        v = platform::LeDouble(p_ + at_);
        at_ += 8;
        return std::isfinite(v);
    }
    bool point(Vec3& v) { return real(v.x) && real(v.y) && real(v.z); }
    // A count of items of at least `each` bytes that the body can hold.
    bool count(std::size_t each, std::size_t& v) {
        std::int32_t n = 0;
        if (!i32(n) || n < 0 || static_cast<std::size_t>(n) > (n_ - at_) / each)
            return false;
        v = static_cast<std::size_t>(n);
        return true;
    }
    // A string ended by a zero byte, the whole padded to a multiple of four bytes.
    bool bytes(std::string& s) {
        std::size_t end = at_;
        while (end < n_ && p_[end] != 0)
            ++end;
        if (end == n_)
            return false;
        s.assign(reinterpret_cast<const char*>(p_ + at_), end - at_);
        at_ = std::min(n_, (end + 4) & ~std::size_t{3});
        return true;
    }
    // A UTF-16 string ended by a zero unit, padded the same way.
    bool utf16(std::string& s) {
        s.clear();
        for (;;) {
            if (n_ - at_ < 2)
                return false;
            unsigned u = platform::Le16(p_ + at_);
            at_ += 2;
            if (u == 0)
                break;
            if (u >= 0xD800 && u < 0xDC00 && n_ - at_ >= 2) {
                const unsigned lo = platform::Le16(p_ + at_);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    at_ += 2;
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                }
            }
            AppendUtf8(s, u);
        }
        at_ = std::min(n_, (at_ + 3) & ~std::size_t{3});
        return true;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_, at_ = 0;
};

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    Vec3 apply(const Vec3& p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f, 0}; }
    Affine then(const Affine& inner) const {
        return {a * inner.a + b * inner.d,     a * inner.b + b * inner.e,
                a * inner.c + b * inner.f + c, d * inner.a + e * inner.d,
                d * inner.b + e * inner.e,     d * inner.c + e * inner.f + f};
    }
    double scale() const { return std::sqrt(std::fabs(a * e - b * d)); }
    double angle() const { return std::atan2(d, a); }
};

// Centre and radius of the circle through three points; false when they lie on a line.
bool CircleThrough(const Vec3& p, const Vec3& q, const Vec3& r, Vec3& centre, double& radius) {
    const double bx = q.x - p.x, by = q.y - p.y, cx = r.x - p.x, cy = r.y - p.y;
    const double det = 2 * (bx * cy - by * cx);
    if (!(std::fabs(det) > 1e-12))
        return false;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const double ux = (cy * b2 - by * c2) / det, uy = (bx * c2 - cx * b2) / det;
    centre = {p.x + ux, p.y + uy, 0};
    radius = std::hypot(ux, uy);
    return std::isfinite(radius);
}

class Expander {
public:
    Expander(const Entity& e, const Drawing& d, std::vector<Entity>& out)
        : e_(e), d_(d), out_(out), layer_(e.layer) {
        if (d.header.acadver >= "AC1021")
            decoder_.setUtf8();
        else
            decoder_.setCodePage(d.header.codePage);
    }

    void command(std::int32_t code, Body& b) {
        switch (code) {
            case kCircle: {
                Vec3 centre, normal;
                double radius = 0;
                if (b.point(centre) && b.real(radius) && b.point(normal))
                    circle(centre, std::fabs(radius));
                break;
            }
            case kCircle3P: {
                Vec3 p[3], centre;
                double radius = 0;
                if (b.point(p[0]) && b.point(p[1]) && b.point(p[2]) &&
                    CircleThrough(p[0], p[1], p[2], centre, radius))
                    circle(centre, radius);
                break;
            }
            case kArc: {
                Vec3 centre, normal, start;
                double radius = 0, sweep = 0;
                if (b.point(centre) && b.real(radius) && b.point(normal) && b.point(start) &&
                    b.real(sweep)) {
                    // Seen from below the sweep runs clockwise.
                    arc(centre, std::fabs(radius), std::atan2(start.y, start.x),
                        normal.z < 0 ? -sweep : sweep);
                }
                break;
            }
            case kArc3P: {
                Vec3 p[3], centre;
                double radius = 0;
                if (b.point(p[0]) && b.point(p[1]) && b.point(p[2]) &&
                    CircleThrough(p[0], p[1], p[2], centre, radius)) {
                    const auto at = [&](const Vec3& v) {
                        return std::atan2(v.y - centre.y, v.x - centre.x);
                    };
                    const double a0 = at(p[0]), a1 = at(p[1]), a2 = at(p[2]);
                    // The way round from the first point that passes the middle one.
                    const auto ccw = [](double from, double to) {
                        double s = to - from;
                        while (s < 0)
                            s += 2 * M_PI;
                        return s;
                    };
                    const double sweep = ccw(a0, a2);
                    arc(centre, radius, a0, ccw(a0, a1) <= sweep ? sweep : sweep - 2 * M_PI);
                }
                break;
            }
            case kPolyline:
            case kPolygon: {
                std::size_t n = 0;
                if (!b.count(24, n))
                    break;
                std::vector<Vec3> pts(n);
                for (Vec3& p : pts) {
                    if (!b.point(p))
                        return;
                }
                if (code == kPolygon && fill_)
                    filled(pts);
                else
                    polyline(pts, code == kPolygon);
                break;
            }
            case kText:
            case kUnicodeText:
            case kText2:
            case kUnicodeText2:
                text(code, b);
                break;
            case kColor: {
                std::int32_t v = 0;
                if (b.i32(v) && v >= 0 && v <= 256) {
                    color_ = static_cast<std::int16_t>(v);
                    trueColor_ = -1;
                }
                break;
            }
            case kTrueColor: {
                std::int32_t v = 0;
                if (b.i32(v))
                    trueColorOf(static_cast<std::uint32_t>(v));
                break;
            }
            case kLayer: {
                std::int32_t v = 0;
                const auto& layers = d_.layers.items();
                if (b.i32(v) && v >= 0 && static_cast<std::size_t>(v) < layers.size())
                    layer_ = layers[static_cast<std::size_t>(v)].handle;
                break;
            }
            case kFill: {
                std::int32_t v = 0;
                if (b.i32(v))
                    fill_ = v != 0;
                break;
            }
            case kPushMatrix:
            case kPushMatrix2: {
                double m[16];
                for (double& v : m) {
                    if (!b.real(v))
                        return;
                }
                if (stack_.size() < 64) {
                    stack_.push_back(top_);
                    top_ = top_.then({m[0], m[1], m[3], m[4], m[5], m[7]});
                }
                break;
            }
            case kPopMatrix:
                if (!stack_.empty()) {
                    top_ = stack_.back();
                    stack_.pop_back();
                }
                break;
            default:
                break;  // attributes and shapes not drawn here
        }
    }

private:
    Entity& add(std::int16_t type) {
        Entity& c = out_.emplace_back();
        c.type = type;
        c.layer = layer_;
        c.linetype = e_.linetype;
        c.color = color_;
        c.trueColor = trueColor_;
        return c;
    }

    void trueColorOf(std::uint32_t v) {
        switch (v >> 24) {
            case 0xC0:
                color_ = kColorByLayer;
                trueColor_ = -1;
                break;
            case 0xC1:
                color_ = kColorByBlock;
                trueColor_ = -1;
                break;
            case 0xC2:
                color_ = 7;
                trueColor_ = static_cast<std::int32_t>(v & 0xFFFFFF);
                break;
            case 0xC3:
                color_ = static_cast<std::int16_t>(v & 0xFF);
                trueColor_ = -1;
                break;
            default:
                break;
        }
    }

    void circle(const Vec3& centre, double radius) { arc(centre, radius, 0, 2 * M_PI); }

    // An arc of sweep radians (negative: clockwise) from the angle from.
    void arc(const Vec3& centre, double radius, double from, double sweep) {
        if (!(radius > 0) || !std::isfinite(from) || !std::isfinite(sweep) || sweep == 0)
            return;
        if (sweep < 0) {
            from += sweep;
            sweep = -sweep;
        }
        const bool mirror = top_.a * top_.e - top_.b * top_.d < 0;
        const double turn = top_.angle();
        const Vec3 c = top_.apply(centre);
        const double r = radius * top_.scale();
        if (sweep >= 2 * M_PI - 1e-12) {
            add(kEntCircle).set(CircleGeom{c, r});
            return;
        }
        double start = from + turn, end = from + sweep + turn;
        if (mirror) {
            start = turn - (from + sweep);
            end = turn - from;
        }
        add(kEntArc).set(ArcGeom{c, r, start, end});
    }

    void polyline(const std::vector<Vec3>& pts, bool closed) {
        if (pts.size() < 2)
            return;
        LwPolylineGeom g;
        g.flags = closed ? 1 : 0;
        for (const Vec3& p : pts) {
            const Vec3 q = top_.apply(p);
            g.vertices.push_back({q.x, q.y});
        }
        add(kEntLwPolyline).set(std::move(g));
    }

    void filled(const std::vector<Vec3>& pts) {
        if (pts.size() < 3)
            return polyline(pts, true);
        HatchGeom h;
        HatchPath path;
        path.flags = 1 | 2;  // external, a polyline
        for (const Vec3& p : pts) {
            const Vec3 q = top_.apply(p);
            path.polyline.push_back({q.x, q.y});
        }
        h.paths.push_back(std::move(path));
        add(kEntHatch).set(std::move(h));
    }

    void text(std::int32_t code, Body& b) {
        Vec3 at, normal, direction;
        if (!b.point(at) || !b.point(normal) || !b.point(direction))
            return;
        const bool unicode = code == kUnicodeText || code == kUnicodeText2;
        double height = 0, width = 1, oblique = 0;
        std::string raw;
        if (code == kText || code == kUnicodeText) {
            if (!b.real(height) || !b.real(width) || !b.real(oblique))
                return;
        }
        if (!(unicode ? b.utf16(raw) : b.bytes(raw)))
            return;
        if (code == kText2 || code == kUnicodeText2) {
            // Length and raw flag, then the style's values.
            std::int32_t length = 0, isRaw = 0;
            if (!b.i32(length) || !b.i32(isRaw) || !b.real(height) || !b.real(width) ||
                !b.real(oblique))
                return;
        }
        if (!(height > 0) || raw.empty())
            return;
        TextGeom t;
        t.insert = top_.apply(at);
        t.align = t.insert;
        t.height = height * top_.scale();
        t.rotation = std::atan2(direction.y, direction.x) + top_.angle();
        t.widthFactor = width > 0 ? width : 1;
        t.oblique = oblique;
        t.text = unicode ? raw : decoder_.decode(raw);
        add(kEntText).set(std::move(t));
    }

    const Entity& e_;
    const Drawing& d_;
    std::vector<Entity>& out_;
    TextDecoder decoder_;
    Handle layer_;
    std::int16_t color_ = kColorByBlock;
    std::int32_t trueColor_ = -1;
    bool fill_ = false;
    Affine top_;
    std::vector<Affine> stack_;
};

}  // namespace

std::vector<std::uint8_t> ProxyGraphicsBytes(const UnknownGeom& g) {
    std::vector<std::uint8_t> out;
    std::size_t size = 0;
    bool inGraphics = false;
    for (const RawGroup& r : g.groups) {
        if (r.code == 92 && !inGraphics && out.empty()) {
            long v = 0;
            std::string_view s = r.value;
            while (!s.empty() && s.front() == ' ')
                s.remove_prefix(1);
            const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
            if (res.ec != std::errc() || v <= 0 || static_cast<std::size_t>(v) > kMaxBytes)
                return {};
            size = static_cast<std::size_t>(v);
            inGraphics = true;
            continue;
        }
        if (!inGraphics)
            continue;
        if (r.code != 310)
            break;
        for (std::size_t k = 0; k + 1 < r.value.size() && out.size() < size; k += 2) {
            const int hi = platform::HexDigit(r.value[k]), lo = platform::HexDigit(r.value[k + 1]);
            if (hi < 0 || lo < 0)
                return {};
            out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
    }
    return out;
}

std::vector<Entity> ExpandProxyGraphics(const Entity& e, const std::vector<std::uint8_t>& bytes,
                                        const Drawing& d) {
    std::vector<Entity> out;
    // The list: its whole size and the number of commands, then each command as its size
    // (these eight bytes included), its code and its values.
    if (bytes.size() < 8)
        return out;
    const std::size_t total = std::min<std::size_t>(platform::Le32(bytes.data()), bytes.size());
    if (total < 8)
        return out;
    std::uint32_t commands = platform::Le32(bytes.data() + 4);
    Expander x(e, d, out);
    std::size_t at = 8;
    for (; commands > 0 && total - at >= 8; --commands) {
        const std::uint32_t size = platform::Le32(bytes.data() + at);
        const auto code = static_cast<std::int32_t>(platform::Le32(bytes.data() + at + 4));
        if (size < 8 || size > total - at)
            break;
        Body b(bytes.data() + at + 8, size - 8);
        x.command(code, b);
        at += size;
    }
    return out;
}

}  // namespace dwgkit
