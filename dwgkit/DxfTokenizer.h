// Splits a DXF file (ASCII or binary) held in memory into groups (code, value) without
// copying: text values point into the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dwgkit {

enum class GroupType { kString, kReal, kInt16, kInt32, kInt64, kBool, kBinary };
// Value type of a group code as the binary form stores it.
GroupType GroupTypeOf(int code);

struct DxfToken {
    int code = -1;             // -1: no more groups
    std::string_view text;     // ASCII value line, or a binary string / chunk
    bool binaryValue = false;  // value held in real / integer below
    double real = 0;
    std::int64_t integer = 0;

    double asReal() const;
    std::int64_t asInt() const;
    std::int16_t asShort() const { return static_cast<std::int16_t>(asInt()); }
    // The value as text (numbers of binary files formatted).
    std::string_view asText(char* scratch, std::size_t n) const;
    bool is(int c, std::string_view v) const { return code == c && text == v; }
};

class DxfTokenizer {
public:
    DxfTokenizer(const std::uint8_t* data, std::size_t size);

    bool binary() const { return binary_; }
    // The next group; false at the end of the data or at a malformed group (then error()).
    bool next(DxfToken& t);
    // Gives the last group back once, for the next call of next().
    void pushBack(const DxfToken& t) {
        pending_ = t;
        hasPending_ = true;
    }
    bool error() const { return error_; }
    // With resync on, an ASCII group whose code line is not a number does not end the data:
    // the lines up to the next record (a "0" line followed by a record name) are passed
    // over and that record is returned. resyncs() counts the times this happened.
    void setResync(bool on) { resync_ = on; }
    std::size_t resyncs() const { return resyncs_; }
    // A generous bound of the entities from here on (for reserving room).
    std::size_t estimateObjects() const;
    std::size_t offset() const { return pos_; }

private:
    bool nextAscii(DxfToken& t);
    bool nextBinary(DxfToken& t);
    bool readLine(std::string_view& line);
    bool resyncAscii(DxfToken& t);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool binary_ = false;
    bool twoByteCodes_ = false;
    bool error_ = false;
    bool done_ = false;
    bool hasPending_ = false;
    bool resync_ = false;
    std::size_t resyncs_ = 0;
    DxfToken pending_;
};

}  // namespace dwgkit
