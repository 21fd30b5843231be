// Helpers of the vendor format tests: files on disk, decoding through the library's
// dispatch, 1-bit test patterns and fax data from libtiff's encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/imgkit.h"

namespace vendortest {

using Bytes = std::vector<uint8_t>;

// A decoded image: header and packed rows, top row first.
struct Decoded {
    int result = 0;  // the handle, or the negative code of the read
    ImgKitHeader header{};
    std::vector<Bytes> rows;
    int Bit(int x, int y) const { return (rows[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1; }
    bool ok() const { return result >= 0; }
};

// A file in the test's temporary folder, removed at the end of its scope.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes, const std::string& ext = "bin");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string TempPath(const std::string& ext);
Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);
// Runs a shell command; true on exit status 0.
bool RunCommand(const std::string& command);
// Whether a program is on the path.
bool HaveTool(const char* name);

// Decodes the bytes through IMG_decompress_bitmap_fd (offset 0, page).
Decoded Decode(const Bytes& bytes, int page = 0);
// The type query and the page count of the bytes written to a file.
int FileType(const Bytes& bytes);
int Pages(const Bytes& bytes);

// A 1-bit test pattern, packed rows of (width + 7) / 8 bytes, set bit = white.
struct Pattern {
    int width = 0;
    int height = 0;
    Bytes bits;  // rows of (width + 7) / 8 bytes
    int Bit(int x, int y) const {
        return (bits[size_t(y) * size_t((width + 7) / 8) + size_t(x / 8)] >> (7 - x % 8)) & 1;
    }
};
Pattern MakePattern(int width, int height);
// Whether the decoded image holds the pattern in its first pattern.width columns.
bool SamePixels(const Decoded& d, const Pattern& p);

// Fax data of the pattern coded by libtiff: T.6 (g4) or T.4 one-dimensional with EOL
// codes (g4 false), in the given bit order.
Bytes LibtiffFax(const Pattern& p, bool g4, bool lsbFirst);

// Counts header and row deliveries of IMGLOW_decompress_bitmap.
struct SinkCounts {
    int headers = 0;
    int rows = 0;
    int result = 0;
};
SinkCounts DecodeCounting(const Bytes& bytes, int page = 0);

// A header as the library's writers expect it (grey ramp palette, 1 bit: black, white).
inline ImgKitHeader MakeHeader(int width, int height, int bits, int dpiX, int dpiY) {
    ImgKitHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    h.biSizeImage = uint32_t(imgk_row_bytes(width, bits) * height);
    h.biXPelsPerMeter = dpiX;
    h.biYPelsPerMeter = dpiY;
    if (bits <= 8) {
        const int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            const auto v = uint8_t(i * 255 / (n - 1));
            h.palette[i] = {v, v, v, 0};
        }
    }
    return h;
}

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}
inline void PutBe16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace vendortest
