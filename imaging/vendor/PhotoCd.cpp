// Kodak Photo CD image pacs: five resolutions of one photograph as five pages. Base,
// Base/4 and Base/16 are stored as PhotoYCC 4:2:0 samples; 4Base and 16Base are built
// from Base by interpolation plus Huffman-coded luma residuals.
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

// Byte offsets from the pac start (base) of the stored images and of the 4Base residual table and
// stream.
constexpr int64_t kBase16Pos = 8192;
constexpr int64_t kBase4Pos = 47104;
constexpr int64_t kBasePos = 196608;
constexpr int64_t kHuffman4Pos = 794624;
constexpr int64_t kStream4Pos = 796672;
constexpr int kBaseW = 768;
// Base is 768 by 512; every size keeps the ratio h = w * 2 / 3, so 16Base is 3072 by 2048.
constexpr int kBaseH = 512;
constexpr int kPages = 5;

int photocd_test(const uint8_t* first, ImgKitFile*) {
    // The test looks only for four 0xFF bytes at the start.
    return first[0] == 0xFF && first[1] == 0xFF && first[2] == 0xFF && first[3] == 0xFF;
}

// Colour conversion tables, 12-bit fixed point.
struct YccTables {
    // Each table is indexed by a sample value 0..255. A pixel channel sums its entries and shifts
    // right by 12; the 2048 in l is half of 1 << 12, so the shift rounds instead of truncating.
    std::array<int32_t, 256> l, b1, r2, g1, g2;
    YccTables() {
        for (int k = 0; k < 256; ++k) {
            l[size_t(k)] = 5564 * k + 2048;
            b1[size_t(k)] = 9085 * k - 1417185;
            r2[size_t(k)] = 7461 * k - 1022138;
            g1[size_t(k)] = 274934 - 1762 * k;
            g2[size_t(k)] = 520268 - 3798 * k;
        }
    }
};

// Saturates a converted value to the byte range 0..255.
inline uint8_t Clamp(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// n luma samples with n / 2 samples of each chroma into n blue, green, red pixels.
void photocd_ycc_to_rgb_row(const YccTables& t, const uint8_t* y, const uint8_t* c1,
                            const uint8_t* c2, uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const int32_t l = t.l[y[i]];
        // Pixel i uses chroma sample i / 2, so pixels 4 and 5 share c1[2] and c2[2].
        const uint8_t a = c1[i / 2];
        const uint8_t b = c2[i / 2];
        // Blue depends on c1 alone and red on c2 alone; green uses both.
        out[i * 3] = Clamp((l + t.b1[a]) >> 12);
        out[i * 3 + 1] = Clamp((l + t.g1[a] + t.g2[b]) >> 12);
        out[i * 3 + 2] = Clamp((l + t.r2[b]) >> 12);
    }
}

// Doubles n samples: the odd outputs are the rounded means of their neighbours; the
// last input fills both of the last two outputs.
void photocd_upsample_row(const uint8_t* in, uint8_t* out, int n) {
    for (int k = 0; k < n; ++k) {
        out[2 * k] = in[k];
        // For example, in {10, 21} with n = 2 gives out {10, 16, 21, 21}, since (10 + 21 + 1) >> 1
        // is 16.
        out[2 * k + 1] = k + 1 < n ? uint8_t((in[k] + in[k + 1] + 1) >> 1) : in[k];
    }
}

void photocd_interpolate_rows(const uint8_t* above, uint8_t* middle, const uint8_t* below, int n) {
    for (int i = 0; i < n; ++i) {
        // Each output is the rounded mean, so 3 and 4 give 4.
        middle[i] = uint8_t((above[i] + below[i] + 1) >> 1);
    }
}

// A residual bit stream read from the file in chunks, 16-bit big-endian words, most
// significant bit first.
class ResidualStream {
public:
    // Nothing is read from the file until the first Peek16 or Has16.
    ResidualStream(ImgKitFile* file, int64_t pos) : file_(file), next_(pos) {}
    // The next 16 bits (zeros past the end); consumes nothing.
    unsigned Peek16() {
        // Three bytes from the current byte are always enough to cover 16 bits at any bit offset.
        Fill(3);
        const size_t b = bit_ / 8;
        uint32_t v = 0;
        for (size_t i = 0; i < 3; ++i) {
            v = (v << 8) | (b + i < buf_.size() ? buf_[b + i] : 0);
        }
        // With bit_ = 13, b is 1 and the offset within the byte is 5; the 24-bit window is shifted
        // right by 3, which leaves bits 5..20 of the window as the result.
        return (v >> (8 - bit_ % 8)) & 0xFFFF;
    }
    // Skipping only moves bit_; the bytes it passes are dropped by the next Fill.
    void Skip(unsigned bits) { bit_ += bits; }
    // Whether 16 more bits are there.
    bool Has16() {
        Fill(3);
        return buf_.size() * 8 >= bit_ + 16;
    }
    bool ok() const { return ok_; }

private:
    void Fill(size_t bytes) {
        // No refill happens while three bytes are buffered from the current byte, or once the end
        // has been reached.
        if (bit_ / 8 + bytes <= buf_.size() || eof_) {
            return;
        }
        // Drops the fully consumed bytes, keeps the partly used one and rebases bit_ onto it.
        const size_t keep = bit_ / 8;
        buf_.erase(buf_.begin(), buf_.begin() + ptrdiff_t(std::min(keep, buf_.size())));
        bit_ -= keep * 8;
        const size_t old = buf_.size();
        try {
            buf_.resize(old + 20000);
        } catch (const std::bad_alloc&) {
            // On allocation failure the stream acts as ended, so later peeks yield zeros and ok()
            // reports the failure.
            ok_ = false;
            eof_ = true;
            buf_.resize(old);
            return;
        }
        int64_t got = 0;
        // The stream seeks before every chunk because other reads move the file position; the two
        // streams of 16Base share one file.
        if (imgk_seek(file_, next_, 0) == next_) {
            got = imgk_read(file_, buf_.data() + old, 20000);
        }
        // A short read that brings no bytes, or a failed one, ends the stream.
        if (got <= 0) {
            got = 0;
            eof_ = true;
        }
        buf_.resize(old + size_t(got));
        // next_ is the file offset of the next chunk to read.
        next_ += got;
    }
    ImgKitFile* file_;
    int64_t next_;
    std::vector<uint8_t> buf_;
    // bit_ counts bits from the first byte kept in buf_.
    size_t bit_ = 0;
    bool eof_ = false;
    bool ok_ = true;
};

// Decode table: one sub-table per code length L = 1..12 at 2^L - 2, slots by code.
using HuffmanTable = std::array<uint8_t, 8190>;

int photocd_load_huffman(ImgKitFile* file, int64_t pos, HuffmanTable& table) {
    // The table is a count byte followed by 46 entries of 4 bytes: a length byte, a big-endian
    // code left-aligned in 16 bits, and a value.
    uint8_t raw[1 + 46 * 4];
    if (!ReadAt(file, pos, raw, sizeof raw)) {
        return IMGERR_HEADER;
    }
    table.fill(0);
    for (int i = 0; i < 46; ++i) {
        const uint8_t* e = raw + 1 + i * 4;
        const int lengthByte = e[0];
        // An out-of-range length byte is skipped when it is the first entry and ends the table
        // anywhere else.
        if (lengthByte > 15) {
            if (i == 0) {
                continue;
            }
            break;
        }
        // The length byte is one less than the code length. For length byte 2 and code word
        // 0xA000, the code is 0xA000 >> 13 = 5, a 3-bit 101, placed in the sub-table at (2 << 2) -
        // 2 = 6.
        const unsigned code = Be16(e + 1) >> (15 - lengthByte);
        if (i == 0) {
            // The first entry only marks its slot with 1, and only when its code is all zeros with
            // a length byte of 3 or less.
            if (code == 0 && lengthByte <= 3) {
                table[size_t((2 << lengthByte) - 2)] = 1;
            }
            continue;
        }
        // Later entries with length byte 0 or above 11 end the table, so those entries can hold
        // codes of 2 to 12 bits.
        if (lengthByte == 0 || lengthByte > 11) {
            break;
        }
        const size_t sub = size_t((2 << lengthByte) - 2);
        // A value byte of 0 cannot be told apart from an empty slot.
        table[sub + code] = e[3];
    }
    return 0;
}

int photocd_decode_symbol(ResidualStream& s, const HuffmanTable& t) {
    const unsigned w = s.Peek16();
    // One bit is consumed up front, so a match of length len skips only len - 1 more bits.
    s.Skip(1);
    if (t[w >> 15]) {
        // Matches of length 1 and 2 always yield 0, whatever value their slot holds.
        return 0;
    }
    if (t[2 + (w >> 14)]) {
        s.Skip(1);
        return 0;
    }
    for (int len = 3; len <= 12; ++len) {
        // For example, w = 0xA000 at len 3 looks up slot 6 + 5 = 11; a stored 0xFE returns -2
        // after consuming 3 bits in all.
        const uint8_t v = t[size_t((1 << len) - 2) + (w >> (16 - len))];
        if (v) {
            s.Skip(unsigned(len - 1));
            return int(int8_t(v));
        }
    }
    // When no code matches, one bit has been consumed and the residual is 0.
    return 0;
}

// Moves to the next row of residuals: past 16 one-bits and 24 bits of row header.
bool photocd_seek_row(ResidualStream& s) {
    // Scans one bit at a time for sixteen one-bits; returns false when the stream runs out first.
    while (s.Has16()) {
        if (s.Peek16() == 0xFFFF) {
            s.Skip(16 + 24);
            return true;
        }
        s.Skip(1);
    }
    return false;
}

int photocd_add_residuals(ResidualStream& s, const HuffmanTable& t, uint8_t* row1, uint8_t* row2,
                          int n) {
    // Each row has its own sync marker, so one call finds two markers and decodes two rows.
    for (uint8_t* row : {row1, row2}) {
        if (!photocd_seek_row(s)) {
            return IMGERR_READ;
        }
        for (int i = 0; i < n; ++i) {
            // Residuals are added and clamped, so 250 plus 10 gives 255.
            row[i] = Clamp(int32_t(row[i]) + photocd_decode_symbol(s, t));
        }
    }
    // Reads past the end yield zero bits; only an allocation failure in the stream is reported,
    // after both rows are done.
    return s.ok() ? 0 : IMGERR_NOMEM;
}

// A stored image (Base and below) read whole: per row pair W luma bytes of each row,
// then W / 2 bytes of C1 and of C2.
int ReadStored(ImgKitFile* file, int64_t pos, int w, int h, std::vector<uint8_t>& out) {
    try {
        // Base needs 768 * 512 * 3 / 2 = 589824 bytes.
        out.resize(size_t(w) * size_t(h) * 3 / 2);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    if (imgk_seek(file, pos, 0) != pos) {
        return IMGERR_HEADER;
    }
    const int64_t want = int64_t(out.size());
    const int64_t got = imgk_read(file, out.data(), want);
    // A failed seek or an empty read gives IMGERR_HEADER; a partial read gives IMGERR_READ.
    if (got <= 0) {
        return IMGERR_HEADER;
    }
    return got == want ? 0 : IMGERR_READ;
}

struct Planes {
    const uint8_t* y;
    const uint8_t* c1;
    const uint8_t* c2;
};

// Row r's luma and its row pair's chroma within a stored image of width w.
Planes StoredRow(const std::vector<uint8_t>& img, int w, int r) {
    // Each row pair takes w * 3 bytes. For w = 768 and r = 5, the pair starts at 4608, luma at
    // 5376, c1 at 6144 and c2 at 6528.
    const size_t pair = size_t(r / 2) * size_t(w) * 3;
    return {img.data() + pair + size_t(r % 2) * size_t(w), img.data() + pair + size_t(w) * 2,
            img.data() + pair + size_t(w) * 2 + size_t(w / 2)};
}

int Deliver(const YccTables& t, const uint8_t* y, const uint8_t* c1, const uint8_t* c2, int n,
            std::vector<uint8_t>& out, ImgKitRowSink rowSink, void* context, int index) {
    photocd_ycc_to_rgb_row(t, y, c1, c2, out.data(), n);
    // The sink always receives the whole out buffer, three bytes per pixel.
    return rowSink(out.data(), context, index, int(out.size()));
}

int photocd_read_base(ImgKitFile* file, int64_t base, int page, const YccTables& t,
                      ImgKitRowSink rowSink, void* context) {
    // Pages 0, 1 and 2 index these tables; page 3 (4Base) reads Base instead.
    static const int kW[] = {kBaseW, kBaseW / 2, kBaseW / 4};
    static const int64_t kPos[] = {kBasePos, kBase4Pos, kBase16Pos};
    const int w = page < 3 ? kW[page] : kBaseW;
    const int h = w * 2 / 3;
    std::vector<uint8_t> img;
    int r = ReadStored(file, base + (page < 3 ? kPos[page] : kBasePos), w, h, img);
    if (r < 0) {
        return r;
    }
    if (page < 3) {
        std::vector<uint8_t> out(size_t(w) * 3);
        for (int row = 0; row < h; ++row) {
            const Planes p = StoredRow(img, w, row);
            const int s = Deliver(t, p.y, p.c1, p.c2, w, out, rowSink, context, row);
            if (s < 0) {
                return s;
            }
        }
        return 0;
    }
    // 4Base from Base.
    HuffmanTable table;
    r = photocd_load_huffman(file, base + kHuffman4Pos, table);
    if (r < 0) {
        return r;
    }
    ResidualStream stream(file, base + kStream4Pos);
    // 4Base rows hold 1536 luma samples; the 384 chroma samples of a Base row are doubled to 768.
    const int n = kBaseW * 2;
    const size_t un = size_t(n);
    const size_t chroma = size_t(kBaseW);
    std::vector<uint8_t> y0(un), y1(un), below(un), c1(chroma), c2(chroma), out(un * 3);
    // Each Base row yields two 4Base rows: y0 is the row widened, and y1 is the rounded mean of y0
    // and the widened row below. Both then receive residuals.
    for (int row = 0; row < kBaseH; ++row) {
        const Planes p = StoredRow(img, kBaseW, row);
        // The last Base row has no row below: it stands for itself.
        const Planes q = StoredRow(img, kBaseW, std::min(row + 1, kBaseH - 1));
        photocd_upsample_row(p.y, y0.data(), kBaseW);
        photocd_upsample_row(q.y, below.data(), kBaseW);
        photocd_interpolate_rows(y0.data(), y1.data(), below.data(), n);
        // Chroma is widened only horizontally; both output rows share it.
        photocd_upsample_row(p.c1, c1.data(), kBaseW / 2);
        photocd_upsample_row(p.c2, c2.data(), kBaseW / 2);
        r = photocd_add_residuals(stream, table, y0.data(), y1.data(), n);
        if (r < 0) {
            return r;
        }
        // Outputs take indices 2 * row and 2 * row + 1; when the sink fails on the first, the
        // second is not sent.
        int s = Deliver(t, y0.data(), c1.data(), c2.data(), n, out, rowSink, context, 2 * row);
        if (s >= 0) {
            s = Deliver(t, y1.data(), c1.data(), c2.data(), n, out, rowSink, context, 2 * row + 1);
        }
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

int photocd_load_16base_tables(ImgKitFile* file, int64_t base, HuffmanTable& table,
                               int64_t* streamPos) {
    uint8_t b[2];
    // The 16Base location is a big-endian sector number at base + 3587. For sector 400, the table
    // is at base + 412 * 2048 and the stream at base + 414 * 2048.
    if (!ReadAt(file, base + 3587, b, 2)) {
        return IMGERR_HEADER;
    }
    const int64_t sector = Be16(b);
    *streamPos = base + (sector + 14) * 2048;
    return photocd_load_huffman(file, base + (sector + 12) * 2048, table);
}

int photocd_read_16base(ImgKitFile* file, int64_t base, const YccTables& t, ImgKitRowSink rowSink,
                        void* context) {
    std::vector<uint8_t> img;
    // 16Base is built through 4Base, so Base, both tables and both residual streams are needed.
    int r = ReadStored(file, base + kBasePos, kBaseW, kBaseH, img);
    if (r < 0) {
        return r;
    }
    HuffmanTable table4, table16;
    r = photocd_load_huffman(file, base + kHuffman4Pos, table4);
    if (r < 0) {
        return r;
    }
    int64_t stream16Pos = 0;
    r = photocd_load_16base_tables(file, base, table16, &stream16Pos);
    if (r < 0) {
        return r;
    }
    ResidualStream stream4(file, base + kStream4Pos);
    ResidualStream stream16(file, stream16Pos);
    const int n4 = kBaseW * 2;
    const int n16 = kBaseW * 4;
    const size_t u4 = size_t(n4);
    const size_t chroma = size_t(kBaseW);
    std::vector<uint8_t> a0(u4), a1(u4), a2(u4), c1a(chroma), c2a(chroma), c1(u4), c2(u4),
        out(size_t(n16) * 3);
    std::array<std::vector<uint8_t>, 5> rows;
    for (auto& v : rows) {
        v.resize(size_t(n16));
    }
    for (int row = 0; row < kBaseH; ++row) {
        const Planes p = StoredRow(img, kBaseW, row);
        const Planes q = StoredRow(img, kBaseW, std::min(row + 1, kBaseH - 1));
        photocd_upsample_row(p.y, a0.data(), kBaseW);
        // a2 comes from the next Base row and receives no residuals; it only serves as the row
        // below for interpolation.
        photocd_upsample_row(q.y, a2.data(), kBaseW);
        photocd_interpolate_rows(a0.data(), a1.data(), a2.data(), n4);
        photocd_upsample_row(p.c1, c1a.data(), kBaseW / 2);
        photocd_upsample_row(p.c2, c2a.data(), kBaseW / 2);
        r = photocd_add_residuals(stream4, table4, a0.data(), a1.data(), n4);
        if (r < 0) {
            return r;
        }
        // 16Base rows 0, 2 and 4 are widened from a0, a1 and a2, and rows 1 and 3 are interpolated
        // between them.
        photocd_upsample_row(a0.data(), rows[0].data(), n4);
        photocd_upsample_row(a1.data(), rows[2].data(), n4);
        photocd_upsample_row(a2.data(), rows[4].data(), n4);
        photocd_interpolate_rows(rows[0].data(), rows[1].data(), rows[2].data(), n16);
        photocd_interpolate_rows(rows[2].data(), rows[3].data(), rows[4].data(), n16);
        // Chroma is widened twice (384 to 768 to 1536); with c[i / 2] lookups, each chroma sample
        // covers 4 pixels across and 4 rows down.
        photocd_upsample_row(c1a.data(), c1.data(), kBaseW);
        photocd_upsample_row(c2a.data(), c2.data(), kBaseW);
        // Residuals from stream16 go to rows 0 to 3 in two pairs; row 4 only feeds the
        // interpolation.
        r = photocd_add_residuals(stream16, table16, rows[0].data(), rows[1].data(), n16);
        if (r >= 0) {
            r = photocd_add_residuals(stream16, table16, rows[2].data(), rows[3].data(), n16);
        }
        if (r < 0) {
            return r;
        }
        // Output indices run 4 * row to 4 * row + 3, reaching 512 * 4 = 2048 rows, the 16Base
        // height.
        for (int k = 0; k < 4; ++k) {
            const int s = Deliver(t, rows[size_t(k)].data(), c1.data(), c2.data(), n16, out,
                                  rowSink, context, 4 * row + k);
            if (s < 0) {
                return s;
            }
        }
    }
    return 0;
}

// Whether the file holds the data of a higher resolution: the residual table and
// stream of 4Base, and for 16Base its own table and stream.
bool HasPage(ImgKitFile* file, int64_t base, int page) {
    const int64_t length = imgk_file_length(file);
    // Every higher resolution needs a file that reaches past the start of the 4Base stream.
    if (length < 0 || length <= base + kStream4Pos) {
        return false;
    }
    if (page == 4) {
        uint8_t b[2];
        if (!ReadAt(file, base + 3587, b, 2)) {
            return false;
        }
        // The 16Base data follow the 4Base data.
        const int64_t sector = Be16(b);
        // The 16Base table must lie beyond the 4Base stream start, and the file must reach past
        // the 16Base stream start.
        return (sector + 12) * 2048 > kStream4Pos && length > base + (sector + 14) * 2048;
    }
    return true;
}

int photocd_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
                 ImgKitFile* file) {
    int page = 0;
    int64_t base = int64_t(first);
    // With the page flag set, the low 16 bits give the page and the pac starts at 0; otherwise
    // first is the pac start and the page is Base.
    if (first & IMGK_PAGE_FLAG) {
        page = int(first & 0xFFFF);
        base = 0;
    }
    // Pages from 5 up are refused, and pages 3 and 4 also require their data to be present.
    if (page >= kPages || (page >= 3 && !HasPage(file, base, page))) {
        return IMGERR_NOPAGE;
    }
    // Widths are indexed by page number; page 4 gives 3072 by 2048.
    static const int kWidths[] = {kBaseW, kBaseW / 2, kBaseW / 4, kBaseW * 2, kBaseW * 4};
    const int w = kWidths[page];
    const int h = w * 2 / 3;
    HeaderPtr header = NewHeader();
    if (!header) {
        return IMGERR_NOMEM;
    }
    // Every page is delivered as 24-bit pixels.
    imgk_init_header(header.get(), w, h, 24, 0, 0);
    int r = imgk_check_header(header.get());
    if (r < 0) {
        return r;
    }
    r = headerSink(header.get(), context);
    if (r < 0) {
        return r;
    }
    const YccTables tables;
    return page == 4 ? photocd_read_16base(file, base, tables, rowSink, context)
                     : photocd_read_base(file, base, page, tables, rowSink, context);
}

int photocd_page_count(ImgKitFile*) {
    // Always reports five pages, even when the file lacks the higher resolutions; reading those
    // pages returns IMGERR_NOPAGE.
    return kPages;
}

int photocd_orientation(ImgKitFile* file) {
    uint8_t b = 0;
    // The byte is read at 3586 from the file start, not from a pac offset; when it cannot be read,
    // the orientation is 0.
    if (!ReadAt(file, 3586, &b, 1)) {
        return 0;
    }
    static const int kDegrees[] = {0, 270, 180, 90};
    // Only the low two bits count: 0x05 gives 1, which means 270 degrees.
    return kDegrees[b & 3];
}

const ImgKitRegisterFormat kPhotoCdFormat({.ext = "pcd",
                                           .test = photocd_test,
                                           .read = photocd_read,
                                           .pages = photocd_page_count,
                                           .orientation = photocd_orientation});

}  // namespace
}  // namespace imgkit::vendor
