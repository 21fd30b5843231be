// Windows and OS/2 bitmap files (BMP, BMP RLE, DIB) and the device-independent
// bitmap row decoders.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/DibRows.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// DecodeBmp needs this plus 12 bytes, the smallest (core) info header.
constexpr int kFileHeader = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
// The highest compression accepted; greater values are refused as unsupported.
constexpr uint32_t kBiBitfields = 3;

// A metre is 1 / 0.0254 inches: 3780 pels per metre gives 96.012, so 96 dpi; the reverse turns 96
// into 3779.5, rounded to 3780.
int DpiFromPelsPerMetre(int32_t ppm) {
    if (ppm <= 0) {
        return 0;
    }
    return int(std::lround(double(ppm) * 0.0254));
}
uint32_t PelsPerMetreFromDpi(int dpi) {
    if (dpi <= 0) {
        return 0;
    }
    return uint32_t(std::lround(double(dpi) / 0.0254));
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    // shift is the lowest set bit; width counts the set bits run upward from it, stopping at bit
    // 31. Mask 0x03e0 gives shift 5, width 5.
    explicit Field(uint32_t m = 0) : mask(m) {
        if (m == 0) {
            return;
        }
        while (((m >> shift) & 1) == 0) {
            ++shift;
        }
        while (width < 32 - shift && ((m >> (shift + width)) & 1)) {
            ++width;
        }
    }
    // Wider fields keep their top 8 bits; narrower ones are scaled with rounding. Width 5: x = 31
    // gives (7905 + 15) / 31 = 255, and x = 16 gives 4095 / 31 = 132. A zero mask reads 0.
    uint8_t Get(uint32_t v) const {
        if (width == 0) {
            return 0;
        }
        uint32_t x = (v & mask) >> shift;
        if (width >= 8) {
            return uint8_t(x >> (width - 8));
        }
        uint32_t maxv = (1u << width) - 1;
        return uint8_t((x * 255 + maxv / 2) / maxv);
    }
};

// Converts a 16- or 32-bit stored row to 24 bits.
void ExpandBitfields(const uint8_t* src, int width, int bits, const Field f[3], uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        // Output bytes come in blue, green, red order, the order of a stored 24-bit row, which
        // DibReadRows passes on unchanged.
        uint32_t v = bits == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
        out[3 * x] = f[2].Get(v);
        out[3 * x + 1] = f[1].Get(v);
        out[3 * x + 2] = f[0].Get(v);
    }
}

}  // namespace

// Reads only the first two bytes.
bool BmpSignature(const uint8_t* p) {
    // The info header lies beyond the first ten bytes: the two letters decide.
    return p[0] == 'B' && p[1] == 'M';
}

// Row r is stored at r * stride. Rows are stored bottom first unless topDown, so r = 0 goes out as
// index h - 1. A short buffer ends with kBadData after the rows that fit have gone out, and a
// negative emit code stops at once.
int DibReadRows(std::span<const uint8_t> data, const ImageInfo& info, bool topDown,
                const RowEmitFn& emit) {
    const uint64_t stride = PackedRowBytes(info.width, info.bits);
    if (info.width <= 0 || info.height <= 0 || stride == 0) {
        return kBadData;
    }
    const int h = info.height;
    for (int r = 0; r < h; ++r) {
        uint64_t off = uint64_t(r) * stride;
        if (off + stride > data.size()) {
            return kBadData;
        }
        int idx = topDown ? r : h - 1 - r;
        int rc = emit(data.data() + off, idx);
        if (rc < 0) {
            return rc;
        }
    }
    return kOk;
}

// Expands RLE4 or RLE8 codes into one index per pixel, then packs each row to outBits and emits it
// bottom first, as index h - 1 - y. Indexes above the packed range are clamped: with outBits 1,
// index 3 becomes 1.
int DibReadRle(std::span<const uint8_t> data, const ImageInfo& info, int outBits,
               const RowEmitFn& emit) {
    const int w = info.width;
    const int h = info.height;
    const bool rle4 = info.bits == 4;
    if (w <= 0 || h <= 0 || (info.bits != 4 && info.bits != 8)) {
        return kBadData;
    }
    std::vector<uint8_t> idx(size_t(w), 0);
    std::vector<uint8_t> packed(PackedRowBytes(w, outBits), 0);
    const int clampTo = (1 << outBits) - 1;
    int y = 0;  // rows done, bottom row first
    int x = 0;
    // Does nothing once all rows are out. It clears idx, so pixels no code reaches stay index 0,
    // and resets x for the next row.
    auto flush = [&]() -> int {
        if (y >= h) {
            return kOk;
        }
        if (outBits < 8) {
            for (auto& v : idx) {
                v = uint8_t(std::min<int>(v, clampTo));
            }
        }
        PackIndexes(idx.data(), w, outBits, packed.data());
        int rc = emit(packed.data(), h - 1 - y);
        std::fill(idx.begin(), idx.end(), 0);
        ++y;
        x = 0;
        return rc;
    };
    // Pixels past the width are dropped, but x still advances.
    auto put = [&](int v) {
        if (x < w) {
            idx[size_t(x)] = uint8_t(v);
        }
        ++x;
    };
    ByteReader in(data);
    bool ended = false;
    while (y < h) {
        int n = in.Byte();
        int c = in.Byte();
        // A pair whose second byte is missing ends the decoding.
        if (c < 0) {
            break;
        }
        if (n > 0) {
            // RLE4 runs alternate the high and low nibble: n = 5, c = 0x12 give 1, 2, 1, 2, 1.
            for (int i = 0; i < n && x < w; ++i) {
                put(rle4 ? ((i & 1) ? (c & 15) : (c >> 4)) : c);
            }
            continue;
        }
        if (c == 0) {  // end of line
            int rc = flush();
            if (rc < 0) {
                return rc;
            }
        } else if (c == 1) {  // end of bitmap
            ended = true;
            break;
        } else if (c == 2) {  // delta
            int dx = in.Byte();
            int dy = in.Byte();
            if (dy < 0) {
                break;
            }
            for (int i = 0; i < dy && y < h; ++i) {
                int keepX = x;
                int rc = flush();
                if (rc < 0) {
                    return rc;
                }
                x = keepX;
            }
            x = std::min(x + dx, w);
        } else {  // absolute run of c pixels
            // Absolute data is padded to an even byte count: RLE4 with c = 5 takes 3 bytes plus 1;
            // RLE8 with c = 3 takes 4.
            size_t bytes = rle4 ? size_t((c + 1) / 2) : size_t(c);
            bytes += bytes & 1;
            const uint8_t* p = in.Take(bytes);
            if (!p) {
                break;
            }
            for (int i = 0; i < c && x < w; ++i) {
                put(rle4 ? ((i & 1) ? (p[i / 2] & 15) : (p[i / 2] >> 4)) : p[i]);
            }
        }
    }
    if (y >= h) {
        return kOk;  // every row arrived; trailing codes are ignored
    }
    // Rows after an end-of-bitmap code are left blank (the code may end a bitmap
    // early); data that stops without that code is truncated.
    while (y < h) {
        int rc = flush();
        if (rc < 0) {
            return rc;
        }
    }
    return ended ? kOk : kBadData;
}

// Reads the 14-byte file header and a 12-byte core header or a 16 to 1024 byte info header. It
// builds ImageInfo, reports it through header, then routes the pixel data to the RLE decoder, to
// plain rows, or through bit-field expansion.
int DecodeBmp(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit) {
    if (file.size() < size_t(kFileHeader) + 12) {
        return kShortHeader;
    }
    const uint8_t* f = file.data();
    if (f[0] != 'B' || f[1] != 'M') {
        return kBadData;
    }
    const uint32_t offBits = Le32(f + 10);
    const uint32_t hsize = Le32(f + 14);
    const bool core = hsize == 12;
    if (!core && (hsize < 16 || hsize > 1024)) {
        return kBadData;
    }
    if (size_t(kFileHeader) + hsize > file.size()) {
        return kShortHeader;
    }
    const uint8_t* h = f + kFileHeader;
    // Fields beyond the stored header size read as 0.
    uint8_t full[124] = {};
    std::memcpy(full, h, std::min<size_t>(hsize, sizeof full));
    int64_t width, height;
    int bits;
    uint32_t compression = kBiRgb, clrUsed = 0;
    int32_t xppm = 0, yppm = 0;
    // Core headers hold 16-bit sizes; info headers hold signed 32-bit ones, where a negative
    // height marks rows stored top first.
    if (core) {
        width = Le16(full + 4);
        height = Le16(full + 6);
        bits = Le16(full + 10);
    } else {
        width = int32_t(Le32(full + 4));
        height = int32_t(Le32(full + 8));
        bits = Le16(full + 14);
        compression = Le32(full + 16);
        xppm = int32_t(Le32(full + 24));
        yppm = int32_t(Le32(full + 28));
        clrUsed = Le32(full + 32);
    }
    // OS/2 2.x headers (16 to 64 bytes other than the Windows sizes) number their own
    // compressions 3 (Huffman) and 4 (RLE24).
    const bool os2v2 =
        !core && hsize != 40 && hsize != 52 && hsize != 56 && hsize != 108 && hsize != 124;
    // These files' compressions 3 and 4 would be misread as bit fields or JPEG, so both are
    // refused.
    if (os2v2 && compression >= 3) {
        return kUnsupported;
    }
    bool topDown = height < 0;
    if (topDown) {
        height = -height;
    }
    if (width <= 0 || height <= 0) {
        return kBadData;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        // 2-bit files are a real format left unread; other depths are bad data.
        return bits == 2 ? kUnsupported : kBadData;
    }
    if (compression == kBiRle8 && bits != 8) {
        return kBadData;
    }
    if (compression == kBiRle4 && bits != 4) {
        return kBadData;
    }
    if (compression == kBiBitfields && bits != 16 && bits != 32) {
        return kBadData;
    }
    if (compression > kBiBitfields) {
        return kUnsupported;  // JPEG or PNG inside a bitmap
    }
    const bool rle = compression == kBiRle8 || compression == kBiRle4;
    // RLE bitmaps must be stored bottom first.
    if (rle && topDown) {
        return kBadData;
    }
    size_t pos = size_t(kFileHeader) + hsize;
    // Bit-field masks follow a 40-byte header; larger headers hold them.
    uint32_t masks[3] = {0, 0, 0};
    // With no mask fields, 16-bit pixels are 5-5-5 and 32-bit ones 8-8-8.
    if (bits == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    } else if (bits == 32) {
        masks[0] = 0xff0000;
        masks[1] = 0x00ff00;
        masks[2] = 0x0000ff;
    }
    if (compression == kBiBitfields) {
        // Headers of 52 bytes or more carry the masks at offset 40; a 40-byte header is followed
        // by 12 bytes of masks, which pos then skips.
        if (hsize >= 52) {
            masks[0] = Le32(full + 40);
            masks[1] = Le32(full + 44);
            masks[2] = Le32(full + 48);
        } else {
            if (pos + 12 > file.size()) {
                return kShortHeader;
            }
            masks[0] = Le32(f + pos);
            masks[1] = Le32(f + pos + 4);
            masks[2] = Le32(f + pos + 8);
            pos += 12;
        }
    }
    ImageInfo info;
    info.width = int(width);
    info.height = int(height);
    info.dpiX = DpiFromPelsPerMetre(xppm);
    info.dpiY = DpiFromPelsPerMetre(yppm);
    info.bits = bits <= 8 ? bits : 24;
    if (bits <= 8) {
        const int maxColors = 1 << bits;
        // clrUsed 0, or above 2^bits, means a full table: 8 bits give 256 entries.
        int count = clrUsed == 0 || clrUsed > uint32_t(maxColors) ? maxColors : int(clrUsed);
        // Core palette entries take 3 bytes, info palette entries 4.
        const int entry = core ? 3 : 4;
        // A palette cut short by the data offset holds what fits.
        if (offBits >= pos && offBits < file.size()) {
            count = std::min<int>(count, int((offBits - pos) / entry));
        }
        if (pos + size_t(count) * entry > file.size()) {
            return kBadData;
        }
        for (int i = 0; i < count; ++i) {
            const uint8_t* q = f + pos + size_t(i) * entry;
            info.palette[size_t(i)] = Color{q[0], q[1], q[2]};
        }
        pos += size_t(count) * entry;
        if (count == 0) {
            // No palette at all: a grey ramp is the natural reading.
            SetGreyRamp(info);
        } else {
            info.colors = maxColors;
        }
        // RLE files with two colours come back as the 1-bit images they were made of.
        if (rle && clrUsed >= 1 && clrUsed <= 2) {
            info.bits = 1;
            info.colors = 2;
        }
    }
    // Checked at the larger depth, so a 32-bit file is sized at 32 bits, not at the 24 it is
    // decoded to.
    if (!SizeAcceptable(width, height, std::max(info.bits, bits))) {
        return kNoMemory;
    }
    size_t dataStart = pos;
    // offBits counts only if it lies in the file and at or after the palette's end; 0 means the
    // data follows the palette, and an offset at or beyond the file's end is bad data.
    if (offBits >= pos && offBits < file.size()) {
        dataStart = offBits;
    } else if (offBits > 0 && offBits >= file.size()) {
        return kBadData;
    }
    int rc = header(info);
    if (rc < 0) {
        return rc;
    }
    std::span<const uint8_t> data = file.subspan(dataStart);
    // stored carries the file's depth; info.bits is the depth the rows are packed to.
    if (rle) {
        ImageInfo stored = info;
        stored.bits = bits;
        return DibReadRle(data, stored, info.bits, emit);
    }
    if (bits <= 8 || (bits == 24 && compression == kBiRgb)) {
        ImageInfo stored = info;
        stored.bits = bits;
        return DibReadRows(data, stored, topDown, emit);
    }
    // 16 and 32 bits go through the bit fields to 24 bits.
    const Field fields[3] = {Field(masks[0]), Field(masks[1]), Field(masks[2])};
    // One output row, reused for each row as it is converted.
    std::vector<uint8_t> out(info.RowBytes(), 0);
    ImageInfo stored = info;
    stored.bits = bits;
    return DibReadRows(data, stored, topDown, [&](const uint8_t* row, int index) {
        ExpandBitfields(row, info.width, bits, fields, out.data());
        return emit(out.data(), index);
    });
}

namespace {

// RLE8 coding of one row of 8-bit indexes, ending with an end-of-line code.
void EncodeRle8Row(const uint8_t* idx, int w, std::vector<uint8_t>& out) {
    int x = 0;
    while (x < w) {
        int run = 1;
        while (x + run < w && run < 255 && idx[x + run] == idx[x]) {
            ++run;
        }
        if (run >= 2) {
            out.push_back(uint8_t(run));
            out.push_back(idx[x]);
            x += run;
            continue;
        }
        // A literal stretch up to the next run of 3 or more.
        int lit = 1;
        while (x + lit < w && lit < 255) {
            int x2 = x + lit;
            if (x2 + 2 < w && idx[x2] == idx[x2 + 1] && idx[x2] == idx[x2 + 2]) {
                break;
            }
            ++lit;
        }
        if (lit < 3) {
            for (int i = 0; i < lit; ++i) {
                out.push_back(1);
                out.push_back(idx[x + i]);
            }
        } else {
            out.push_back(0);
            out.push_back(uint8_t(lit));
            out.insert(out.end(), idx + x, idx + x + lit);
            if (lit & 1) {
                out.push_back(0);
            }
        }
        x += lit;
    }
    out.push_back(0);
    out.push_back(0);
}

// RLE4 coding of one row of 4-bit indexes (one index per byte).
void EncodeRle4Row(const uint8_t* idx, int w, std::vector<uint8_t>& out) {
    int x = 0;
    while (x < w) {
        // An encoded run repeats a pair of indexes; look for the longest alternation.
        int run = 1;
        while (x + run < w && run < 255 && idx[x + run] == idx[x + (run & 1)]) {
            ++run;
        }
        // A run of three or more, or one that reaches the row's end, is coded as a pair; a run of
        // two inside the row starts a literal.
        if (run >= 3 || x + run >= w) {
            uint8_t second = run > 1 ? idx[x + 1] : idx[x];
            out.push_back(uint8_t(run));
            out.push_back(uint8_t((idx[x] << 4) | second));
            x += run;
            continue;
        }
        // The literal is cut where four equal indexes begin at offset 3 or later.
        int lit = std::min(w - x, 255);
        // Stop the literal where a long run begins.
        for (int i = 3; i < lit; ++i) {
            int x2 = x + i;
            if (x2 + 3 < w && idx[x2] == idx[x2 + 1] && idx[x2] == idx[x2 + 2] &&
                idx[x2] == idx[x2 + 3]) {
                lit = i;
                break;
            }
        }
        // Two pixels can not be absolute data, so they go out as one run of their pair.
        if (lit < 3) {
            out.push_back(uint8_t(lit));
            out.push_back(uint8_t((idx[x] << 4) | (lit > 1 ? idx[x + 1] : idx[x])));
            x += lit;
            continue;
        }
        out.push_back(0);
        out.push_back(uint8_t(lit));
        // Two indexes a byte, high nibble first: lit = 5 packs into 3 bytes with a low nibble of
        // 0, plus one pad byte.
        size_t bytes = size_t((lit + 1) / 2);
        for (size_t i = 0; i < bytes; ++i) {
            int a = idx[x + 2 * int(i)];
            int b = 2 * int(i) + 1 < lit ? idx[x + 2 * int(i) + 1] : 0;
            out.push_back(uint8_t((a << 4) | b));
        }
        if (bytes & 1) {
            out.push_back(0);
        }
        x += lit;
    }
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

// Writes a 40-byte info header, a palette of 2^bits entries, and the data. Plain rows are fetched
// straight into their bottom-first places in one buffer. With RLE each row is expanded to indexes
// and coded, and the codes are then joined bottom row first. 1-bit images are written as RLE8 with
// two palette entries.
int EncodeBmp(const ImageInfo& info, const RowFetchFn& fetch, bool rle, const WriteFn& write) {
    const int w = info.width;
    const int h = info.height;
    const int bits = info.bits;
    if (w <= 0 || h <= 0) {
        return kBadData;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return kUnsupported;
    }
    const uint64_t stride = PackedRowBytes(w, bits);
    if (stride * uint64_t(h) > kMaxImageBytes) {
        return kNoMemory;
    }
    // Only palette images are compressed; 24 and 32 bits are written plain even when RLE is asked
    // for.
    const bool useRle = rle && bits <= 8;
    // BMP has only RLE8 and RLE4, so 1-bit rows are coded as 8-bit indexes.
    const int fileBits = useRle && bits == 1 ? 8 : bits;
    int paletteCount = bits <= 8 ? (useRle && bits == 1 ? 2 : 1 << bits) : 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> row(stride, 0);
    try {
        if (!useRle) {
            // Rows arrive top first; the file holds them bottom first.
            data.resize(stride * uint64_t(h));
            for (int y = 0; y < h; ++y) {
                uint8_t* dst = data.data() + uint64_t(h - 1 - y) * stride;
                int rc = fetch(dst, y);
                if (rc < 0) {
                    return rc;
                }
            }
        } else {
            std::vector<std::vector<uint8_t>> coded(static_cast<size_t>(h));
            std::vector<uint8_t> idx(static_cast<size_t>(w));
            for (int y = 0; y < h; ++y) {
                int rc = fetch(row.data(), y);
                if (rc < 0) {
                    return rc;
                }
                for (int x = 0; x < w; ++x) {
                    idx[size_t(x)] = uint8_t(PixelIndex(row.data(), x, bits));
                }
                if (fileBits == 4) {
                    EncodeRle4Row(idx.data(), w, coded[size_t(y)]);
                } else {
                    EncodeRle8Row(idx.data(), w, coded[size_t(y)]);
                }
            }
            for (int y = h - 1; y >= 0; --y) {
                auto& c = coded[size_t(y)];
                if (y == 0) {
                    // Row 0 is written last; its closing 0,0 becomes 0,1, the end-of-bitmap code.
                    c.back() = 1;  // the last row ends the bitmap
                }
                data.insert(data.end(), c.begin(), c.end());
                // Frees each row's code once it is copied.
                std::vector<uint8_t>().swap(c);
            }
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // 8 bits give 14 + 40 + 1024 = 1078.
    const uint32_t offBits = uint32_t(kFileHeader + 40 + 4 * paletteCount);
    const uint64_t fileSize = uint64_t(offBits) + data.size();
    // The file size field holds 32 bits.
    if (fileSize > 0xffffffffu) {
        return kUnsupported;
    }
    std::vector<uint8_t> head(offBits, 0);
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    PutLe32(p + 2, uint32_t(fileSize));
    PutLe32(p + 10, offBits);
    uint8_t* bi = p + kFileHeader;
    PutLe32(bi, 40);
    PutLe32(bi + 4, uint32_t(w));
    PutLe32(bi + 8, uint32_t(h));
    PutLe16(bi + 12, 1);
    PutLe16(bi + 14, uint32_t(fileBits));
    PutLe32(bi + 16, useRle ? (fileBits == 8 ? kBiRle8 : kBiRle4) : kBiRgb);
    PutLe32(bi + 20, uint32_t(data.size()));
    PutLe32(bi + 24, PelsPerMetreFromDpi(info.dpiX));
    PutLe32(bi + 28, PelsPerMetreFromDpi(info.dpiY));
    PutLe32(bi + 32, uint32_t(paletteCount));
    PutLe32(bi + 36, 0);
    for (int i = 0; i < paletteCount; ++i) {
        uint8_t* q = bi + 40 + 4 * i;
        const Color& c = info.palette[size_t(i)];
        // Entries are stored blue, green, red, then a zero byte.
        q[0] = c.b;
        q[1] = c.g;
        q[2] = c.r;
        q[3] = 0;
    }
    if (!write(head.data(), head.size()) || !write(data.data(), data.size())) {
        return kWriteError;
    }
    return kOk;
}

}  // namespace imgkit::codec

// Entry points of the library.

namespace {

using namespace imgkit::codec;

// One writer for BMP, BMP RLE and DIB: only BMP RLE compresses.
int EncodeBmpAs(const ImageInfo& info, const RowFetchFn& fetch, int type, const WriteFn& write) {
    // BMP, BMP RLE and DIB all come out as a full bitmap file; only the type decides compression.
    return EncodeBmp(info, fetch, type == IMGTYPE_BMP_RLE, write);
}
constexpr ImgKitWriteFn kBmpWrite = TypedWriteEntry<EncodeBmpAs, IMGTYPE_BMP>;

const RegisterStandardReader<BmpSignature, DecodeBmp> kBmpFormat("bmp");
const ImgKitRegisterWriter kBmpWriter({.type = IMGTYPE_BMP, .ext = "bmp", .write = kBmpWrite});
const ImgKitRegisterWriter kBmpRleWriter({.type = IMGTYPE_BMP_RLE,
                                          .ext = "bmp",
                                          .write = kBmpWrite});
const ImgKitRegisterWriter kDibWriter({.type = IMGTYPE_DIB, .ext = "bmp", .write = kBmpWrite});

// Loads dataBytes (0: the rest of the file) from the current position.
int LoadDibData(ImgKitFile* file, int64_t dataBytes, std::vector<uint8_t>& out) {
    const int64_t pos = imgk_seek(file, 0, 1);
    const int64_t length = imgk_file_length(file);
    if (pos < 0 || length < pos) {
        return kBadData;
    }
    int64_t n = length - pos;
    if (dataBytes > 0) {
        n = std::min(n, dataBytes);
    }
    return ReadBytes(file, n, out);
}

// The header's bit count must match the requested RLE depth, and its height must be positive, as
// RLE is stored bottom first. Indexes are packed at their stored depth, and rowSink gets each row
// with its index and byte count.
int DibRle(ImgKitFile* file, const ImgKitHeader* header, int64_t dataBytes, int bits,
           ImgKitRowSink rowSink, void* context) {
    if (!header || header->biBitCount != bits || header->biWidth <= 0 || header->biHeight <= 0 ||
        !SizeAcceptable(header->biWidth, header->biHeight, bits)) {
        return kBadData;
    }
    std::vector<uint8_t> data;
    int rc = LoadDibData(file, dataBytes, data);
    if (rc < 0) {
        return rc;
    }
    ImageInfo info = FromHeader(*header);
    const int n = int(info.RowBytes());
    return DibReadRle(data, info, bits, [&](const uint8_t* row, int index) {
        return rowSink(row, context, index, n);
    });
}

}  // namespace

// A negative height means rows stored top first. Only RowBytes() * height bytes are loaded, and
// data that stops short ends with kBadData once the rows that fit have gone out.
int imgk_dib_read_rows(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSink rowSink,
                       void* context) {
    if (!header) {
        return kBadData;
    }
    ImageInfo info = FromHeader(*header);
    const bool topDown = info.height < 0;
    if (topDown) {
        info.height = -info.height;
    }
    if (!SizeAcceptable(info.width, info.height, info.bits) ||
        (info.bits != 1 && info.bits != 4 && info.bits != 8 && info.bits != 24 &&
         info.bits != 32)) {
        return kBadData;
    }
    std::vector<uint8_t> data;
    int rc = LoadDibData(file, int64_t(info.RowBytes()) * info.height, data);
    if (rc < 0) {
        return rc;
    }
    const int n = int(info.RowBytes());
    return DibReadRows(data, info, topDown, [&](const uint8_t* row, int index) {
        return rowSink(row, context, index, n);
    });
}

int imgk_dib_read_rle8(ImgKitFile* file, const ImgKitHeader* header, int64_t dataBytes,
                       ImgKitRowSink rowSink, void* context) {
    return DibRle(file, header, dataBytes, 8, rowSink, context);
}

int imgk_dib_read_rle4(ImgKitFile* file, const ImgKitHeader* header, int64_t dataBytes,
                       ImgKitRowSink rowSink, void* context) {
    return DibRle(file, header, dataBytes, 4, rowSink, context);
}
