/*
 * Splits DXF data, ASCII or binary, into group code and value tokens whose text views point into
 * the caller's buffer, so that buffer must outlive the tokens. The constructor detects the binary
 * sentinel or a UTF-8 byte order mark and sets the start offset. next() hands out a token held in
 * pending_ first, then dispatches to the ASCII or binary reader. After the first failure it stops
 * for good, and error_ marks only the stops that were not a clean end of data. DxfToken holds
 * either text or a decoded number, and its as* accessors convert between the two using
 * GroupTypeOf.
 */
#include "dwgkit/DxfTokenizer.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/AsciiText.h"
#include "platform/ByteOrder.h"

namespace dwgkit {

namespace {

constexpr char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // followed by a zero byte
// Counts the 21 visible sentinel bytes plus the zero byte; only the first 21 are compared, and the
// zero byte is skipped without a check.
constexpr std::size_t kBinarySentinelSize = 22;

// Blanks around a line's text; a CR left by a CR LF line end goes with them.
std::string_view Trim(std::string_view s) {
    return platform::TrimRight(platform::TrimLeft(s), " \t\r");
}

}  // namespace

// The ranges are tested in ascending order, so each test needs only an upper bound. For example,
// 10 gives kReal, 70 gives kInt16, 290 gives kBool and 310 gives kBinary. Negative codes, 1000 to
// 1003, 1005 to 1009 and anything above 1071 give kString.
GroupType GroupTypeOf(int code) {
    if (code < 0)
        return GroupType::kString;
    if (code <= 9)
        return GroupType::kString;
    if (code <= 59)
        return GroupType::kReal;
    if (code <= 79)
        return GroupType::kInt16;
    if (code <= 89)
        return GroupType::kInt16;
    if (code <= 99)
        return GroupType::kInt32;
    if (code <= 109)
        return GroupType::kString;
    if (code <= 149)
        return GroupType::kReal;
    if (code <= 159)
        return GroupType::kReal;
    if (code <= 169)
        return GroupType::kInt64;
    if (code <= 179)
        return GroupType::kInt16;
    if (code <= 209)
        return GroupType::kReal;
    if (code <= 239)
        return GroupType::kReal;
    if (code <= 269)
        return GroupType::kString;
    if (code <= 289)
        return GroupType::kInt16;
    if (code <= 299)
        return GroupType::kBool;
    if (code <= 309)
        return GroupType::kString;
    if (code <= 319)
        return GroupType::kBinary;
    if (code <= 369)
        return GroupType::kString;
    if (code <= 389)
        return GroupType::kInt16;
    if (code <= 399)
        return GroupType::kString;
    if (code <= 409)
        return GroupType::kInt16;
    if (code <= 419)
        return GroupType::kString;
    if (code <= 429)
        return GroupType::kInt32;
    if (code <= 439)
        return GroupType::kString;
    if (code <= 459)
        return GroupType::kInt32;
    if (code <= 469)
        return GroupType::kReal;
    if (code <= 999)
        return GroupType::kString;
    if (code == 1004)
        return GroupType::kBinary;
    if (code <= 1009)
        return GroupType::kString;
    if (code <= 1059)
        return GroupType::kReal;
    if (code <= 1070)
        return GroupType::kInt16;
    if (code == 1071)
        return GroupType::kInt32;
    return GroupType::kString;
}

// A leading '+' is skipped because from_chars rejects it. Unparsable text yields 0, and trailing
// characters after a valid number are ignored, so "12.5abc" gives 12.5.
double DxfToken::asReal() const {
    if (binaryValue) {
        return GroupTypeOf(code) == GroupType::kReal ? real : static_cast<double>(integer);
    }
    const std::string_view s = Trim(text);
    double v = 0;
    const char* b = s.data();
    if (!s.empty() && *b == '+') {
        ++b;
    }
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    if (r.ec != std::errc()) {
        return 0;
    }
    return v;
}

// Text must parse as an integer over its whole trimmed length. Otherwise it falls back to asReal
// and truncates toward zero: "2.9" gives 2, "12abc" gives 12. Values beyond about ±9.2e18 give 0
// so the cast stays inside the int64 range.
std::int64_t DxfToken::asInt() const {
    if (binaryValue) {
        if (GroupTypeOf(code) != GroupType::kReal) {
            return integer;
        }
        return real > -9.2e18 && real < 9.2e18 ? static_cast<std::int64_t>(real) : 0;
    }
    const std::string_view s = Trim(text);
    std::int64_t v = 0;
    const char* b = s.data();
    if (!s.empty() && *b == '+') {
        ++b;
    }
    const auto r = std::from_chars(b, s.data() + s.size(), v);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
        return v;
    }
    // Some writers put integers as reals ("1.0").
    const double d = asReal();
    if (d > -9.2e18 && d < 9.2e18) {
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

// Text tokens come back as stored, untrimmed. Binary numbers are formatted into the caller's
// scratch of n bytes, and the returned view lives only as long as that scratch.
std::string_view DxfToken::asText(char* scratch, std::size_t n) const {
    if (!binaryValue) {
        return text;
    }
    const auto r = GroupTypeOf(code) == GroupType::kReal
                       ? std::to_chars(scratch, scratch + n, real)
                       : std::to_chars(scratch, scratch + n, integer);
    return std::string_view(scratch, static_cast<std::size_t>(r.ptr - scratch));
}

DxfTokenizer::DxfTokenizer(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    if (size_ >= kBinarySentinelSize &&
        std::memcmp(data_, kBinarySentinel, kBinarySentinelSize - 1) == 0) {
        binary_ = true;
        pos_ = kBinarySentinelSize;
        // "0" of the first group: two zero bytes when codes take two bytes.
        twoByteCodes_ = pos_ + 1 < size_ && data_[pos_] == 0 && data_[pos_ + 1] == 0;
    } else if (size_ >= 3 && data_[0] == 0xEF && data_[1] == 0xBB && data_[2] == 0xBF) {
        pos_ = 3;  // UTF-8 byte order mark
    }
}

// For example, 6400 ASCII bytes after the header give an estimate of 100.
std::size_t DxfTokenizer::estimateObjects() const {
    // No entity takes fewer bytes than this in either form; the room reserved beyond what
    // is used is address space only (never touched).
    return (size_ - pos_) / (binary_ ? 48 : 64);
}

// Once done_ is set, every later call returns false with code -1. A pending token with a negative
// code also reports the end.
bool DxfTokenizer::next(DxfToken& t) {
    if (hasPending_) {
        t = pending_;
        hasPending_ = false;
        return t.code >= 0;
    }
    if (done_) {
        t.code = -1;
        return false;
    }
    const bool ok = binary_ ? nextBinary(t) : nextAscii(t);
    if (!ok) {
        done_ = true;
        t.code = -1;
    }
    return ok;
}

// Splits at LF and drops one CR before it. A last line without LF is returned whole. Returns false
// only when no bytes are left.
bool DxfTokenizer::readLine(std::string_view& line) {
    if (pos_ >= size_) {
        return false;
    }
    const auto* start = reinterpret_cast<const char*>(data_ + pos_);
    const std::size_t left = size_ - pos_;
    const void* nl = std::memchr(start, '\n', left);
    std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : left;
    pos_ += nl ? len + 1 : len;
    if (len > 0 && start[len - 1] == '\r') {
        --len;
    }
    line = std::string_view(start, len);
    return true;
}

// The code must be a non-negative integer filling the whole trimmed line: " 10 " gives 10, while
// "10a" is rejected. The value line keeps its blanks because asReal and asInt trim for themselves.
bool DxfTokenizer::nextAscii(DxfToken& t) {
    std::string_view codeLine;
    // Blank lines between groups are tolerated.
    do {
        if (!readLine(codeLine)) {
            return false;
        }
        codeLine = Trim(codeLine);
    } while (codeLine.empty() && pos_ < size_);
    int code = 0;
    const auto r = std::from_chars(codeLine.data(), codeLine.data() + codeLine.size(), code);
    if (r.ec != std::errc() || r.ptr != codeLine.data() + codeLine.size() || code < 0) {
        if (resync_ && !codeLine.empty()) {
            return resyncAscii(t);
        }
        // An empty code line means only blank lines remained, which is a clean end without error.
        error_ = !codeLine.empty();
        return false;
    }
    std::string_view value;
    if (!readLine(value)) {
        error_ = true;  // cut after a group code
        return false;
    }
    t.code = code;
    t.text = value;
    t.binaryValue = false;
    return true;
}

// The scan starts after the bad code line, which is already consumed. The name is not trimmed, so
// "LINE " with a trailing blank is rejected.
bool DxfTokenizer::resyncAscii(DxfToken& t) {
    // A record starts with a "0" line and a name of capitals, digits and underscores
    // ("LINE", "3DFACE", "ACAD_PROXY_ENTITY").
    auto isName = [](std::string_view s) {
        bool letter = false;
        for (char c : s) {
            if (c >= 'A' && c <= 'Z') {
                letter = true;
            } else if (!(c >= '0' && c <= '9') && c != '_') {
                return false;
            }
        }
        return letter;
    };
    std::string_view line;
    // Trace of the lines "0", "0", "LINE": the first "0" takes "0" as its name, which has no
    // letter, so the reader rewinds. The second "0" then pairs with "LINE" and returns it as a
    // code 0 token.
    while (readLine(line)) {
        if (Trim(line) != "0") {
            continue;
        }
        std::string_view name;
        const std::size_t afterZero = pos_;
        if (!readLine(name)) {
            break;
        }
        if (isName(name)) {
            // Counts each successful recovery.
            ++resyncs_;
            t.code = 0;
            t.text = name;
            t.binaryValue = false;
            return true;
        }
        pos_ = afterZero;  // the name line may itself be the "0" of the record
    }
    error_ = true;  // no record follows: the rest is lost
    return false;
}

// Reaching the end exactly at a group boundary is a clean end. need() sets error_ when a group is
// cut short.
bool DxfTokenizer::nextBinary(DxfToken& t) {
    auto need = [&](std::size_t n) {
        if (size_ - pos_ < n) {
            error_ = true;
            return false;
        }
        return true;
    };
    if (pos_ >= size_) {
        return false;
    }
    int code;
    if (twoByteCodes_) {
        if (!need(2))
            return false;
        code = platform::Le16(data_ + pos_);
        pos_ += 2;
    } else {
        // In one-byte mode, 255 escapes to a following 16-bit code.
        code = data_[pos_++];
        if (code == 255) {
            if (!need(2))
                return false;
            code = platform::Le16(data_ + pos_);
            pos_ += 2;
        }
    }
    t.code = code;
    t.binaryValue = true;
    t.real = 0;
    t.integer = 0;
    t.text = {};
    // Assembles bytes little-endian regardless of host order; callers must check room with need()
    // first.
    auto le = [&](std::size_t n) {
        std::uint64_t u = 0;
        for (std::size_t i = 0; i < n; ++i) {
            u |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
        }
        pos_ += n;
        return u;
    };
    switch (GroupTypeOf(code)) {
        // Strings end at a zero byte that is not part of the view. Strings and binary chunks set
        // binaryValue false so the accessors treat them as text.
        case GroupType::kString: {
            const auto* s = reinterpret_cast<const char*>(data_ + pos_);
            const void* z = std::memchr(s, 0, size_ - pos_);
            if (!z) {
                error_ = true;
                return false;
            }
            const auto len = static_cast<std::size_t>(static_cast<const char*>(z) - s);
            t.text = std::string_view(s, len);
            t.binaryValue = false;
            pos_ += len + 1;
            return true;
        }
        case GroupType::kReal: {
            if (!need(8))
                return false;
            const std::uint64_t u = le(8);
            // The 8 assembled bytes are copied as the bit pattern of the double.
            std::memcpy(&t.real, &u, 8);
            return true;
        }
        case GroupType::kInt16:
            if (!need(2))
                return false;
            // The cast sign-extends, so bytes FF FF give -1.
            t.integer = static_cast<std::int16_t>(le(2));
            return true;
        case GroupType::kInt32:
            if (!need(4))
                return false;
            t.integer = static_cast<std::int32_t>(le(4));
            return true;
        case GroupType::kInt64:
            if (!need(8))
                return false;
            t.integer = static_cast<std::int64_t>(le(8));
            return true;
        case GroupType::kBool:
            if (!need(1))
                return false;
            t.integer = data_[pos_++];
            return true;
        case GroupType::kBinary: {
            if (!need(1))
                return false;
            // A single length byte limits a chunk to 255 bytes.
            const std::size_t len = data_[pos_++];
            if (!need(len))
                return false;
            t.text = std::string_view(reinterpret_cast<const char*>(data_ + pos_), len);
            t.binaryValue = false;
            pos_ += len;
            return true;
        }
    }
    return false;
}

}  // namespace dwgkit
