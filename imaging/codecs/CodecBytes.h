// Byte-level helpers shared by the standard format codecs: a bounded reader over a file
// image in memory, the packed row layout of the library's images and the small image
// description the codecs pass between their file formats and the library's header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/PackedPixels.h"
#include "platform/ByteOrder.h"

namespace imgkit::codec {

// Result codes of the codecs (the library's numbering).
inline constexpr int kOk = 0;
inline constexpr int kNoMemory = -1;
inline constexpr int kBadData = -3;
inline constexpr int kUnsupported = -7;
inline constexpr int kWriteError = -9;
inline constexpr int kPageNotFound = -11;
inline constexpr int kShortHeader = -12;
inline constexpr int kNeedsOneBit = -21;

// Largest image a reader accepts, in bytes of packed rows (a 60 x 40 inch sheet at
// 600 dpi takes 108 MB at 1 bit, 864 MB at 8 bits).
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 31;
// Largest width or height in pixels.
inline constexpr int64_t kMaxSide = 1 << 20;

// Byte order: the one set of readers and writers for every layer.
using platform::Be16;
using platform::Be32;
using platform::Le16;
using platform::Le32;
using platform::PutBe16;
using platform::PutBe32;
using platform::PutLe16;
using platform::PutLe32;

// Builds a header or record field by field, in the byte order each field names.
class ByteBuilder {
public:
    ByteBuilder& U8(uint32_t v) {
        bytes_.push_back(uint8_t(v));
        return *this;
    }
    ByteBuilder& Be16(uint32_t v) { return U8(v >> 8).U8(v); }
    ByteBuilder& Be24(uint32_t v) { return U8(v >> 16).Be16(v); }
    ByteBuilder& Be32(uint32_t v) { return Be16(v >> 16).Be16(v); }
    ByteBuilder& Le16(uint32_t v) { return U8(v).U8(v >> 8); }
    ByteBuilder& Le32(uint32_t v) { return Le16(v).Le16(v >> 16); }
    ByteBuilder& Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        // Grown before the copy: g++ 12 takes the copy into a new, empty builder for one
        // out of its bounds (-Warray-bounds).
        bytes_.reserve(bytes_.size() + n);
        bytes_.insert(bytes_.end(), p, p + n);
        return *this;
    }
    ByteBuilder& Text(std::string_view text) { return Bytes(text.data(), text.size()); }
    ByteBuilder& Zeros(size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    size_t Size() const { return bytes_.size(); }
    const uint8_t* Data() const { return bytes_.data(); }
    std::vector<uint8_t>& Buffer() { return bytes_; }
    // Writes the 16-bit big-endian value v over the bytes at offset (a length filled in
    // once the record is complete).
    void PatchBe16(size_t offset, uint32_t v) { PutBe16(bytes_.data() + offset, v); }
    void PatchBe32(size_t offset, uint32_t v) { PutBe32(bytes_.data() + offset, v); }

private:
    std::vector<uint8_t> bytes_;
};

// Bytes of one packed row of the library's images: rounded up to 4 bytes.
inline uint64_t PackedRowBytes(int64_t width, int bits) {
    return ((uint64_t(width) * uint64_t(bits) + 31) / 32) * 4;
}

// Whether an image of this size fits the reader limits.
inline bool SizeAcceptable(int64_t width, int64_t height, int bits) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    return PackedRowBytes(width, bits) * uint64_t(height) <= kMaxImageBytes;
}

// The resolution a writer records for an image that has none.
inline constexpr int kAssumedDpi = 72;

struct Color {
    uint8_t b = 0, g = 0, r = 0;
    bool operator==(const Color&) const = default;
};

// What a codec knows of an image: size, bit count (1, 4, 8 or 24), resolution in dots
// per inch (0 when the format has none) and the palette for 1, 4 and 8 bits.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int bits = 0;
    int dpiX = 0;
    int dpiY = 0;
    int colors = 0;  // palette entries that carry a colour (2^bits for palette images)
    std::array<Color, 256> palette{};

    uint64_t RowBytes() const { return PackedRowBytes(width, bits); }
    // The horizontal resolution, or fallback when the image has none.
    int DpiOr(int fallback) const { return dpiX > 0 ? dpiX : fallback; }
};

// The library's 1-bit palette: entry 0 black, entry 1 white.
inline void SetBlackWhite(ImageInfo& info) {
    info.colors = 2;
    info.palette[0] = Color{0, 0, 0};
    info.palette[1] = Color{255, 255, 255};
}
inline void SetGreyRamp(ImageInfo& info) {
    int n = 1 << info.bits;
    info.colors = n;
    for (int i = 0; i < n; ++i) {
        uint8_t v = uint8_t(i * 255 / (n - 1));
        info.palette[i] = Color{v, v, v};
    }
}

// Called once with the image description before the rows; a negative result aborts.
using HeaderFn = std::function<int(const ImageInfo&)>;
// Receives one packed row (RowBytes() bytes) with its index, 0 being the top row; a
// negative result aborts.
using RowEmitFn = std::function<int(const uint8_t* row, int index)>;
// Fills one packed row of the image being written; rows are asked for 0, 1, 2, ... in
// order; a negative result aborts.
using RowFetchFn = std::function<int(uint8_t* row, int index)>;
// Writes bytes to the output; false on a short write.
using WriteFn = std::function<bool(const void* data, size_t n)>;

// Describes a 1-bit image in the library's palette (set bit white) and hands it to the
// header sink, after checking the size against the reader limits (kNoMemory). Returns 0 or
// a negative code.
inline int SendBilevelHeader(int width, int height, int dpi, const HeaderFn& header,
                             ImageInfo& info) {
    info = ImageInfo{};
    info.width = width;
    info.height = height;
    info.bits = 1;
    info.dpiX = info.dpiY = dpi;
    SetBlackWhite(info);
    if (!SizeAcceptable(width, height, 1)) {
        return kNoMemory;
    }
    return header(info);
}

// A bounded cursor over a file image in memory.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data, size_t pos = 0)
        : data_(data), pos_(pos > data.size() ? data.size() : pos) {}

    size_t Position() const { return pos_; }
    size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // Whether every read so far found its bytes.
    bool Ok() const { return ok_; }
    bool Seek(size_t pos) {
        if (pos > data_.size()) {
            ok_ = false;
            return false;
        }
        pos_ = pos;
        return true;
    }
    const uint8_t* Take(size_t n) {
        if (n > Remaining()) {
            ok_ = false;
            pos_ = data_.size();
            return nullptr;
        }
        const uint8_t* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    // Reads one byte; -1 at the end.
    int Byte() {
        if (pos_ >= data_.size()) {
            ok_ = false;
            return -1;
        }
        return data_[pos_++];
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Packs an 8-bit index row into 1 or 4 bits per pixel (8 copies through).
inline void PackIndexes(const uint8_t* idx, int width, int bits, uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, idx, size_t(width));
        return;
    }
    int perByte = 8 / bits;
    int mask = (1 << bits) - 1;
    for (int x = 0; x < width; ++x) {
        int shift = 8 - bits * (1 + x % perByte);
        uint8_t& b = out[x / perByte];
        if (x % perByte == 0) {
            b = 0;
        }
        b = uint8_t(b | ((idx[x] & mask) << shift));
    }
}
// Bit counts of palette images and of 24-bit blue, green, red images.
inline bool IsPaletteOrRgb(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

// The colour of pixel x of a palette row (through the palette) or of a 24-bit row.
inline Color PixelColour(const ImageInfo& info, const uint8_t* row, int x) {
    if (info.bits == 24) {
        const uint8_t* p = row + size_t(x) * 3;
        return Color{p[0], p[1], p[2]};
    }
    return info.palette[size_t(PixelIndex(row, x, info.bits))];
}

}  // namespace imgkit::codec
