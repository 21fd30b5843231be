/*
 * Parses SHX shape fonts of three kinds (shapes, unifont, big font) from raw bytes into a map from
 * shape number to definition bytes, plus the font name, the above and below sizes and a vertical
 * flag. Load reads a file under a size cap and hands the bytes to Parse. Render turns one shape
 * into polylines: it sets up a State and has Run interpret the shape's byte codes. Run recurses
 * for subshapes with the same State, so the pen position, scale, stack and step and point limits
 * carry across nesting. State::Flush moves each finished polyline into the glyph.
 */
#include "dwgkit/text/ShxFont.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "platform/ByteOrder.h"

namespace dwgkit::text {

namespace {

// Load rejects a file once its bytes pass this cap (64 MiB).
constexpr size_t kMaxFileBytes = 64u << 20;
// Run executes at depths 0 through 10; a subshape reached at depth 11 draws nothing.
constexpr int kMaxDepth = 10;            // nested subshapes
// Counted in the shared State, so steps in subshapes count against the same glyph budget.
constexpr long kMaxSteps = 200000;       // byte codes executed per glyph
constexpr size_t kMaxPoints = 1u << 20;  // points produced per glyph
// A push beyond this depth is ignored, as is a pop on an empty stack.
constexpr int kMaxStack = 16;

// Unit vectors of the sixteen vector directions (not evenly spaced in angle).
constexpr double kDir[16][2] = {{1, 0},  {1, .5},  {1, 1},  {.5, 1},   {0, 1},   {-.5, 1},
                                {-1, 1}, {-1, .5}, {-1, 0}, {-1, -.5}, {-1, -1}, {-.5, -1},
                                {0, -1}, {.5, -1}, {1, -1}, {1, -.5}};

bool StartsWith(std::span<const uint8_t> b, const char* s) {
    size_t n = std::strlen(s);
    return b.size() >= n && std::memcmp(b.data(), s, n) == 0;
}

// Leaves error untouched when it is null; callers use it only for the message and then return
// nullopt.
bool Fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

// Splits a shape record into its name and definition bytes.
void SplitRecord(const uint8_t* p, size_t len, std::string& name, std::vector<uint8_t>& defs) {
    size_t i = 0;
    while (i < len && p[i] != 0)
        ++i;
    name.assign(reinterpret_cast<const char*>(p), i);
    // Skips the NUL that ends the name; a record with no NUL gives a name of the whole record and
    // empty definition bytes.
    if (i < len)
        ++i;
    defs.assign(p + i, p + len);
}

}  // namespace

// Pen state for one glyph. Every nested Run shares it, so the position, scale and stack persist
// across subshapes, and stop ends the whole glyph.
struct ShxFont::State {
    Point pos;
    double scale = 1;
    bool pen = true;
    bool vertical = false;
    std::vector<Point> stack;
    Polyline current;
    std::vector<Polyline>* out = nullptr;
    long steps = 0;
    size_t points = 0;
    bool stop = false;

    // A polyline with fewer than two points is dropped. The clear is needed because a moved-from
    // vector is not guaranteed to be empty.
    void Flush() {
        if (current.size() >= 2)
            out->push_back(std::move(current));
        current.clear();
    }
    // With the pen down, the first point of a new polyline is the old position, so the segment
    // starts where the pen was. When the point limit is hit, the position is not updated.
    void To(Point p) {
        if (pen) {
            if (points >= kMaxPoints) {
                stop = true;
                return;
            }
            if (current.empty())
                current.push_back(pos);
            current.push_back(p);
            ++points;
        }
        pos = p;
    }
    void Arc(Point c, double r, double a0, double sweep) {
        // One segment per pi/16 of sweep, at least two; a quarter circle gives 8 segments. Drawing
        // starts at i = 1 because the pen already sits at the start angle.
        int n = std::max(2, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 16))));
        for (int i = 1; i <= n && !stop; ++i) {
            double a = a0 + sweep * i / n;
            To({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
    }
    // b is the bulge, the tangent of a quarter of the included angle, so the sweep is 4 atan(b).
    // The centre lies on the chord's perpendicular bisector, offset by k times the chord vector
    // turned a quarter turn. For b = 1, k is 0: a half circle centred on the chord's midpoint.
    void Bulge(double dx, double dy, double b) {
        Point end{pos.x + dx, pos.y + dy};
        double d = std::hypot(dx, dy);
        if (b == 0 || d == 0) {
            To(end);
            return;
        }
        double k = (1 - b * b) / (2 * b) * 0.5;
        Point c{pos.x + dx / 2 - dy * k, pos.y + dy / 2 + dx * k};
        double r = std::hypot(pos.x - c.x, pos.y - c.y);
        double a0 = std::atan2(pos.y - c.y, pos.x - c.x);
        Arc(c, r, a0, 4 * std::atan(b));
        // Sets the exact end point, so rounding in the arc, or a stop during it, does not shift
        // later moves.
        pos = end;
    }
};

std::optional<ShxFont> ShxFont::Parse(std::span<const uint8_t> b, std::string* error) {
    ShxFont f;
    size_t hdr;
    // The shapes signature is matched only up to "1.", so any digit after it is accepted.
    if (StartsWith(b, "AutoCAD-86 shapes 1.")) {
        f.kind_ = ShxKind::Shapes;
    } else if (StartsWith(b, "AutoCAD-86 unifont 1.0")) {
        f.kind_ = ShxKind::Unifont;
    } else if (StartsWith(b, "AutoCAD-86 bigfont 1.0")) {
        f.kind_ = ShxKind::BigFont;
    } else {
        Fail(error, "not an SHX font");
        return std::nullopt;
    }
    // The signature line ends with CR LF and an end-of-file mark.
    for (hdr = 0; hdr < b.size() && hdr < 40 && b[hdr] != 0x1A; ++hdr) {
    }
    // The end-of-file mark must appear within the first 40 bytes.
    if (hdr >= b.size() || b[hdr] != 0x1A) {
        Fail(error, "signature not terminated");
        return std::nullopt;
    }
    size_t p = hdr + 1;
    const size_t n = b.size();
    // True when k bytes remain at p; the p <= n test keeps n - p from wrapping.
    auto need = [&](size_t k) { return p <= n && n - p >= k; };
    std::string name;
    std::vector<uint8_t> defs;
    // Record 0 holds the font's name, its above and below sizes in bytes 0 and 1, and the vertical
    // flag (byte 2 equal to 2).
    auto info = [&](const std::vector<uint8_t>& d, const std::string& nm) {
        f.name_ = nm;
        if (d.size() >= 2) {
            f.above_ = d[0];
            f.below_ = d[1];
        }
        if (d.size() >= 3)
            f.vertical_ = d[2] == 2;
    };

    if (f.kind_ == ShxKind::Shapes) {
        if (!need(6)) {
            Fail(error, "header truncated");
            return std::nullopt;
        }
        // Only bytes 4-5 of this 6-byte header are read, as the shape count. Index entries of 4
        // bytes (number, length) follow, then the definitions in index order.
        size_t count = platform::Le16(&b[p + 4]);
        p += 6;
        if (!need(count * 4)) {
            Fail(error, "shape index truncated");
            return std::nullopt;
        }
        size_t data = p + count * 4;
        for (size_t i = 0; i < count; ++i) {
            uint16_t num = platform::Le16(&b[p + i * 4]);
            size_t len = platform::Le16(&b[p + i * 4 + 2]);
            // Stops at the first record that runs past the end; records read before it are kept.
            if (data > n || n - data < len)
                break;  // keep what is sound
            SplitRecord(&b[data], len, name, defs);
            data += len;
            if (num == 0)
                info(defs, name);
            else
                f.shapes_[num] = defs;
        }
    } else if (f.kind_ == ShxKind::Unifont) {
        if (!need(6)) {
            Fail(error, "header truncated");
            return std::nullopt;
        }
        // The count includes the font information record read here, so the loop below starts at 1.
        // Each later record carries its own 4-byte header (number, length) followed by its
        // definition.
        uint32_t count = platform::Le32(&b[p]);
        size_t len = platform::Le16(&b[p + 4]);
        p += 6;
        if (!need(len)) {
            Fail(error, "font information truncated");
            return std::nullopt;
        }
        SplitRecord(&b[p], len, name, defs);
        info(defs, name);
        p += len;
        for (uint32_t i = 1; i < count && need(4); ++i) {
            uint16_t num = platform::Le16(&b[p]);
            len = platform::Le16(&b[p + 2]);
            p += 4;
            if (!need(len))
                break;
            SplitRecord(&b[p], len, name, defs);
            p += len;
            // A number-0 record after the first is dropped.
            if (num != 0)
                f.shapes_[num] = defs;
        }
    } else {
        if (!need(4)) {
            Fail(error, "header truncated");
            return std::nullopt;
        }
        // Each lead-byte range is a pair of 16-bit inclusive bounds. Each index entry has 8 bytes:
        // number, length and an offset from the start of the file.
        size_t count = platform::Le16(&b[p]);
        size_t ranges = platform::Le16(&b[p + 2]);
        p += 4;
        if (!need(ranges * 4)) {
            Fail(error, "lead byte ranges truncated");
            return std::nullopt;
        }
        for (size_t i = 0; i < ranges; ++i)
            f.leadRanges_.emplace_back(platform::Le16(&b[p + i * 4]),
                                       platform::Le16(&b[p + i * 4 + 2]));
        p += ranges * 4;
        if (!need(count * 8)) {
            Fail(error, "shape index truncated");
            return std::nullopt;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = &b[p + i * 8];
            uint16_t num = platform::Le16(e);
            size_t len = platform::Le16(e + 2);
            size_t off = platform::Le32(e + 4);
            if (num == 0 && len == 0)
                continue;  // empty slot
            // Unlike the shapes kind, an out-of-range entry is skipped alone and the rest are
            // still read.
            if (off > n || n - off < len)
                continue;
            SplitRecord(&b[off], len, name, defs);
            if (num == 0)
                info(defs, name);
            else
                f.shapes_[num] = defs;
        }
    }
    // Above is used as a divisor for the height scale, so a missing or zero value becomes 1.
    if (f.above_ <= 0)
        f.above_ = 1;  // keeps the height scale finite
    return f;
}

std::optional<ShxFont> ShxFont::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(error, "cannot open font file");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    char buf[65536];
    // The last read may fill only part of buf; gcount still reports those bytes, so they are
    // appended before the loop ends.
    while (in) {
        in.read(buf, sizeof buf);
        size_t got = size_t(in.gcount());
        // Checked before appending, so a file over the cap fails even though part of it has been
        // read.
        if (bytes.size() + got > kMaxFileBytes) {
            Fail(error, "font file too large");
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buf, buf + got);
    }
    return Parse(bytes, error);
}

bool ShxFont::IsLeadByte(uint8_t c) const {
    for (auto& r : leadRanges_)
        if (c >= r.first && c <= r.second)
            return true;
    return false;
}

std::vector<uint32_t> ShxFont::Codes() const {
    std::vector<uint32_t> v;
    for (auto& s : shapes_)
        v.push_back(s.first);
    return v;
}

const std::vector<uint8_t>* ShxFont::ShapeBytes(uint32_t code) const {
    auto it = shapes_.find(code);
    return it == shapes_.end() ? nullptr : &it->second;
}

// Returns false only when the code has no shape. Vertical mode applies only when both the caller
// asks for it and the font is vertical. The final pen position, measured from the glyph's starting
// point, is the advance.
bool ShxFont::Render(uint32_t code, ShxGlyph& out, bool vertical) const {
    auto it = shapes_.find(code);
    if (it == shapes_.end())
        return false;
    out = {};
    State st;
    st.out = &out.strokes;
    st.vertical = vertical && vertical_;
    Run(code, st, 0);
    st.Flush();
    out.advance = st.pos;
    return true;
}

void ShxFont::Run(uint32_t code, State& st, int depth) const {
    auto it = shapes_.find(code);
    // A missing subshape or too deep a nesting draws nothing, and the caller goes on.
    if (it == shapes_.end() || depth > kMaxDepth)
        return;
    const std::vector<uint8_t>& d = it->second;
    const size_t n = d.size();
    size_t i = 0;
    bool skipNext = false;  // a vertical-only command in horizontal text
    auto s8 = [&](size_t k) { return double(int8_t(d[k])); };

    while (i < n && !st.stop) {
        if (++st.steps > kMaxSteps) {
            st.stop = true;
            return;
        }
        const uint8_t c = d[i];
        // Code 14 marks only the single next command to be skipped.
        const bool skip = skipNext;
        skipNext = false;
        // Length of this command, so that a skipped command is passed over whole.
        size_t len = 1;
        switch (c) {
            case 3:
            case 4:
                len = 2;
                break;
            // Unifont takes a 2-byte subshape number. A big font uses a leading 0 byte to mark the
            // 8-byte form, whose number sits in bytes 2-3.
            case 7:
                if (kind_ == ShxKind::Unifont)
                    len = 3;
                else if (kind_ == ShxKind::BigFont && i + 1 < n && d[i + 1] == 0)
                    len = 8;
                else
                    len = 2;
                break;
            case 8:
                len = 3;
                break;
            // Pairs continue up to a (0,0) pair. For 09 01 02 00 00, len grows to 3, then 2 is
            // added for the terminator, giving 5.
            case 9:
                len = 1;
                while (i + len + 1 < n && (d[i + len] || d[i + len + 1]))
                    len += 2;
                len += 2;
                break;
            case 10:
                len = 3;
                break;
            case 11:
                len = 6;
                break;
            case 12:
                len = 4;
                break;
            // Triples continue up to a (0,0) pair. For 0D 10 00 7F 00 00, len goes to 4, then to 6
            // with the terminator.
            case 13:
                len = 1;
                while (i + len + 1 < n && (d[i + len] || d[i + len + 1]))
                    len += 3;
                len += 2;
                break;
            default:
                break;
        }
        // A command cut off by the end of the data ends the glyph; Render still flushes what was
        // drawn.
        if (i + len > n)
            return;  // truncated command: the glyph ends here
        if (skip) {
            i += len;
            continue;
        }
        // Taken before the command runs, so a change by code 3 or 4 applies from the next command.
        const double sc = st.scale;
        switch (c) {
            case 0:
                return;
            case 1:
                st.pen = true;
                break;
            case 2:
                st.Flush();
                st.pen = false;
                break;
            case 3:
                // A zero factor is ignored.
                if (d[i + 1])
                    st.scale /= d[i + 1];
                break;
            case 4:
                if (d[i + 1])
                    st.scale *= d[i + 1];
                // A runaway scale stops the glyph.
                if (st.scale > 1e9)
                    st.stop = true;
                break;
            case 5:
                if (st.stack.size() < kMaxStack)
                    st.stack.push_back(st.pos);
                break;
            case 6:
                if (!st.stack.empty()) {
                    // Flushing breaks the path, so the jump back to the saved position draws no
                    // line.
                    st.Flush();
                    st.pos = st.stack.back();
                    st.stack.pop_back();
                }
                break;
            case 7: {
                uint32_t sub;
                if (kind_ == ShxKind::Unifont)
                    sub = platform::Be16(d.data() + i + 1);
                else if (len == 8)
                    sub = platform::Be16(d.data() + i + 2);
                else
                    sub = d[i + 1];
                // Flushing on both sides keeps the subshape's strokes from joining the caller's.
                st.Flush();
                Run(sub, st, depth + 1);
                st.Flush();
                break;
            }
            case 8:
                st.To({st.pos.x + s8(i + 1) * sc, st.pos.y + s8(i + 2) * sc});
                break;
            case 9:
                // The bound leaves out the terminating (0,0) pair.
                for (size_t k = i + 1; k + 1 < i + len - 1 && !st.stop; k += 2)
                    st.To({st.pos.x + s8(k) * sc, st.pos.y + s8(k + 1) * sc});
                break;
            case 10:
            case 11: {
                // In the octant byte, bit 7 sets clockwise, bits 4-6 give the start octant and
                // bits 0-2 the octant count (0 means a full circle). For 0A 01 12: r 1, from 45 to
                // 135 degrees counter-clockwise.
                const uint8_t ob = d[i + len - 1];
                const double dir = (ob & 0x80) ? -1 : 1;
                const int soct = (ob >> 4) & 7;
                int cnt = ob & 7;
                if (cnt == 0)
                    cnt = 8;
                const double oct = std::numbers::pi / 4;
                double r, a0, a1;
                if (c == 10) {
                    r = d[i + 1] * sc;
                    a0 = soct * oct;
                    a1 = a0 + dir * cnt * oct;
                } else {
                    // The radius is 16 bits, high byte first. The start and end offsets are in
                    // 1/256 of an octant; a nonzero end offset ends the arc inside the last
                    // octant.
                    r = (d[i + 3] * 256 + d[i + 4]) * sc;
                    double soff = d[i + 1] * oct / 256, eoff = d[i + 2] * oct / 256;
                    a0 = soct * oct + dir * soff;
                    a1 = eoff != 0 ? (soct + dir * (cnt - 1)) * oct + dir * eoff
                                   : (soct + dir * cnt) * oct;
                }
                // The pen is on the arc at angle a0, so the centre lies back along that angle.
                Point ctr{st.pos.x - r * std::cos(a0), st.pos.y - r * std::sin(a0)};
                st.Arc(ctr, r, a0, a1 - a0);
                break;
            }
            case 12:
                // The signed bulge byte is divided by 127, so plus or minus 127 gives a half
                // circle.
                st.Bulge(s8(i + 1) * sc, s8(i + 2) * sc, s8(i + 3) / 127.0);
                break;
            case 13:
                for (size_t k = i + 1; k + 2 < i + len && !st.stop; k += 3)
                    st.Bulge(s8(k) * sc, s8(k + 1) * sc, s8(k + 2) / 127.0);
                break;
            case 14:
                if (!st.vertical)
                    skipNext = true;
                break;
            // High nibble is the length in units, low nibble the direction index. 0x24 moves up 2
            // times the scale.
            default: {
                const double l = (c >> 4) * sc;
                const int dir = c & 15;
                st.To({st.pos.x + kDir[dir][0] * l, st.pos.y + kDir[dir][1] * l});
                break;
            }
        }
        i += len;
    }
}

}  // namespace dwgkit::text
