#include "dwgkit/DxfOutput.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "dwgkit/DxfTokenizer.h"

namespace dwgkit {

DxfOutput::DxfOutput(bool binary, int versionIndex, TextEncoder& enc, bool sentinel)
    : binary_(binary), version_(versionIndex), enc_(enc) {
    if (binary_ && sentinel) {
        buf_.append("AutoCAD Binary DXF\r\n\x1a", 21);
        buf_.push_back('\0');
    }
}

void DxfOutput::code(int c) {
    if (binary_) {
        if (r12()) {
            if (c >= 255) {
                buf_.push_back(static_cast<char>(255));
                buf_.push_back(static_cast<char>(c & 0xFF));
                buf_.push_back(static_cast<char>((c >> 8) & 0xFF));
            } else {
                buf_.push_back(static_cast<char>(c));
            }
        } else {
            buf_.push_back(static_cast<char>(c & 0xFF));
            buf_.push_back(static_cast<char>((c >> 8) & 0xFF));
        }
        return;
    }
    char b[16];
    const auto r = std::to_chars(b, b + sizeof b, c);
    const std::size_t n = static_cast<std::size_t>(r.ptr - b);
    // Codes right-aligned in three places, as most writers do.
    for (std::size_t i = n; i < 3; ++i) {
        buf_.push_back(' ');
    }
    buf_.append(b, n);
    buf_.push_back('\n');
}

void DxfOutput::line(std::string_view s) {
    buf_.append(s);
    buf_.push_back('\n');
}

void DxfOutput::raw(int c, std::string_view s) {
    code(c);
    if (binary_) {
        // Line breaks cannot be stored in a group; zero bytes end a binary string.
        for (char ch : s) {
            buf_.push_back(ch == '\0' ? ' ' : ch);
        }
        buf_.push_back('\0');
        return;
    }
    for (char ch : s) {
        buf_.push_back(ch == '\n' || ch == '\r' ? ' ' : ch);
    }
    buf_.push_back('\n');
}

void DxfOutput::text(int c, std::string_view s) {
    enc_.encode(s, tmp_);
    raw(c, tmp_);
}

void DxfOutput::real(int c, double v) {
    if (!std::isfinite(v)) {
        v = 0;
    }
    code(c);
    if (binary_) {
        char b[8];
        std::memcpy(b, &v, 8);
        buf_.append(b, 8);
        return;
    }
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    std::string_view s(b, static_cast<std::size_t>(r.ptr - b));
    buf_.append(s);
    // Reals always carry a decimal point.
    if (s.find_first_of(".eE") == std::string_view::npos) {
        buf_.append(".0");
    }
    buf_.push_back('\n');
}

void DxfOutput::int16(int c, int v) {
    code(c);
    if (binary_) {
        const GroupType t = GroupTypeOf(c);
        if (t == GroupType::kBool) {
            buf_.push_back(static_cast<char>(v ? 1 : 0));
            return;
        }
        if (t == GroupType::kInt32) {
            int32(-1, v);
            return;
        }
        buf_.push_back(static_cast<char>(v & 0xFF));
        buf_.push_back(static_cast<char>((v >> 8) & 0xFF));
        return;
    }
    char b[16];
    auto r = std::to_chars(b, b + sizeof b, v);
    for (std::size_t i = static_cast<std::size_t>(r.ptr - b); i < 6; ++i) {
        buf_.push_back(' ');
    }
    line(std::string_view(b, static_cast<std::size_t>(r.ptr - b)));
}

void DxfOutput::int32(int c, std::int32_t v) {
    if (c >= 0) {
        code(c);
    }
    if (binary_) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            buf_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
        }
        return;
    }
    char b[16];
    auto r = std::to_chars(b, b + sizeof b, v);
    line(std::string_view(b, static_cast<std::size_t>(r.ptr - b)));
}

void DxfOutput::int64(int c, std::int64_t v) {
    code(c);
    if (binary_) {
        const auto u = static_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) {
            buf_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
        }
        return;
    }
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    line(std::string_view(b, static_cast<std::size_t>(r.ptr - b)));
}

void DxfOutput::boolean(int c, bool v) {
    code(c);
    if (binary_) {
        buf_.push_back(static_cast<char>(v ? 1 : 0));
        return;
    }
    line(v ? "1" : "0");
}

void DxfOutput::handle(int c, Handle h) {
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, h, 16);
    for (char* p = b; p < r.ptr; ++p) {
        if (*p >= 'a' && *p <= 'f') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    raw(c, std::string_view(b, static_cast<std::size_t>(r.ptr - b)));
}

void DxfOutput::point(int c, const Vec3& p) {
    real(c, p.x);
    real(c + 10, p.y);
    real(c + 20, p.z);
}

void DxfOutput::point2(int c, double x, double y) {
    real(c, x);
    real(c + 10, y);
}

void DxfOutput::group(int c, std::string_view value) {
    DxfToken t;
    t.code = c;
    t.text = value;
    switch (GroupTypeOf(c)) {
        case GroupType::kReal:
            real(c, t.asReal());
            break;
        case GroupType::kInt16:
            int16(c, static_cast<int>(t.asInt()));
            break;
        case GroupType::kInt32:
            int32(c, static_cast<std::int32_t>(t.asInt()));
            break;
        case GroupType::kInt64:
            int64(c, t.asInt());
            break;
        case GroupType::kBool:
            boolean(c, t.asInt() != 0);
            break;
        case GroupType::kBinary:
            if (binary_) {
                // Kept as hexadecimal text; write the bytes.
                code(c);
                std::string bytes;
                for (std::size_t i = 0; i + 1 < value.size() && bytes.size() < 127; i += 2) {
                    auto hex = [](char ch) {
                        return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
                    };
                    bytes.push_back(static_cast<char>(hex(value[i]) * 16 + hex(value[i + 1])));
                }
                buf_.push_back(static_cast<char>(bytes.size()));
                buf_.append(bytes);
            } else {
                raw(c, value);
            }
            break;
        default:
            raw(c, value);
            break;
    }
}

}  // namespace dwgkit
