// ZSoft PCX files: 1-bit, 16-colour planar and packed, 256-colour and 24-bit images.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/CodecGlue.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// The header is 128 bytes, and pixel data starts directly after it.
constexpr int kPcxHeader = 128;
constexpr int kVgaPaletteBytes = 769;  // marker 12 and 256 RGB triples

// The standard 16-colour palette, for files whose header palette is empty.
constexpr uint8_t kEgaPalette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

// Weights of 30, 59 and 11 for red, green and blue give 0 for black and 25500 for white. EncodePcx
// uses this sum to compare the two palette entries of a 1-bit image.
int Brightness(const Color& c) {
    return c.r * 30 + c.g * 59 + c.b * 11;
}

// Packs 8-bit indexes of a row into the library's layout for the image's bit count,
// or copies a 24-bit row.
class RowBuilder {
public:
    // idx_ holds one byte per pixel for the 4-bit path, and row_ holds one row in the library's
    // layout. The builder keeps a reference to info, so info must outlive it.
    explicit RowBuilder(const ImageInfo& info)
        : info_(info), idx_(static_cast<size_t>(info.width), 0), row_(info.RowBytes(), 0) {}
    std::vector<uint8_t>& Indexes() { return idx_; }
    uint8_t* Row() { return row_.data(); }
    // Packs the current indexes into row_ at info_.bits and returns row_. The pointer stays valid
    // until the next Pack call or the end of the builder.
    const uint8_t* Pack() {
        PackIndexes(idx_.data(), info_.width, info_.bits, row_.data());
        return row_.data();
    }

private:
    const ImageInfo& info_;
    std::vector<uint8_t> idx_;
    std::vector<uint8_t> row_;
};

// Run-length coding of one plane line.
void EncodeLine(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 63 && p[i + run] == p[i]) {
            ++run;
        }
        if (run > 1 || (p[i] & 0xc0) == 0xc0) {
            out.push_back(uint8_t(0xc0 | run));
        }
        out.push_back(p[i]);
        i += run;
    }
}

}  // namespace

// Reads p[0] to p[3]: the 0x0a marker, a version of 0, 2, 3, 4 or 5, an encoding of 0 or 1, and a
// bits-per-pixel value of 1, 2, 4 or 8.
bool PcxSignature(const uint8_t* p) {
    const bool version = p[1] == 0 || p[1] == 2 || p[1] == 3 || p[1] == 4 || p[1] == 5;
    const bool bits = p[3] == 1 || p[3] == 2 || p[3] == 4 || p[3] == 8;
    return p[0] == 0x0a && version && p[2] <= 1 && bits;
}

// Reads the header, picks the library's bit count and palette from bits per pixel and plane count,
// and calls header before any row. It then expands each run-length coded scan line, turns its
// planes into a library row and passes that row to emit.
int DecodePcx(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit) {
    if (file.size() < size_t(kPcxHeader)) {
        return kShortHeader;
    }
    const uint8_t* h = file.data();
    if (h[0] != 0x0a) {
        return kBadData;
    }
    const int encoding = h[2];
    const int bpp = h[3];
    // The window bounds are inclusive little-endian words, so xmin 0 and xmax 639 give a width of
    // 640.
    const int xmin = Le16(h + 4), ymin = Le16(h + 6), xmax = Le16(h + 8), ymax = Le16(h + 10);
    const int planes = h[65];
    const int bytesPerLine = Le16(h + 66);
    // Encoding 0 stores raw bytes and encoding 1 is run-length coded. Any other encoding is
    // refused.
    if (xmax < xmin || ymax < ymin || encoding > 1) {
        return kBadData;
    }
    const int width = xmax - xmin + 1;
    const int height = ymax - ymin + 1;
    ImageInfo info;
    info.width = width;
    info.height = height;
    info.dpiX = Le16(h + 12);
    info.dpiY = Le16(h + 14);
    // This is shortened when a VGA palette is found, so the palette bytes are never read as
    // pixels.
    size_t dataEnd = file.size();
    if (bpp == 1 && planes == 1) {
        info.bits = 1;
        // The header stores red, green and blue, while Color's braces take blue, green and red, so
        // the bytes are read backwards. Two equal entries, for example both zero, give black and
        // white instead.
        Color c0{h[18], h[17], h[16]}, c1{h[21], h[20], h[19]};
        if (c0 == c1) {
            SetBlackWhite(info);
        } else {
            info.colors = 2;
            info.palette[0] = c0;
            info.palette[1] = c1;
        }
    } else if ((bpp == 1 && planes >= 2 && planes <= 4) || (bpp == 2 && planes <= 2) ||
               (bpp == 4 && planes == 1)) {
        info.bits = 4;
        info.colors = 16;
        // Bytes 16 to 63 hold 16 triples. When all of them are zero, the standard EGA colours are
        // used.
        bool empty = std::all_of(h + 16, h + 64, [](uint8_t v) { return v == 0; });
        for (int i = 0; i < 16; ++i) {
            const uint8_t* q = empty ? kEgaPalette[i] : h + 16 + 3 * i;
            info.palette[size_t(i)] = Color{q[2], q[1], q[0]};
        }
    } else if (bpp == 8 && planes == 1) {
        info.bits = 8;
        // The palette is taken only when the file can hold a header plus the 769-byte block and
        // that block starts with the 12 marker. Otherwise the image is read as grey.
        if (file.size() >= size_t(kPcxHeader + kVgaPaletteBytes) &&
            file[file.size() - kVgaPaletteBytes] == 12) {
            dataEnd = file.size() - kVgaPaletteBytes;
            const uint8_t* q = file.data() + dataEnd + 1;
            for (int i = 0; i < 256; ++i) {
                info.palette[size_t(i)] = Color{q[3 * i + 2], q[3 * i + 1], q[3 * i]};
            }
            info.colors = 256;
        } else {
            SetGreyRamp(info);
        }
    } else if (bpp == 8 && (planes == 3 || planes == 4)) {
        // A fourth plane is decoded with the line, but only the first three planes are used below.
        info.bits = 24;
    } else {
        return kUnsupported;
    }
    // Each plane line must hold width times bpp bits. For example, width 640 at 1 bit needs at
    // least 80 bytes.
    if (uint64_t(bytesPerLine) * 8 < uint64_t(width) * uint64_t(bpp) || bytesPerLine == 0) {
        return kBadData;
    }
    if (!SizeAcceptable(width, height, info.bits)) {
        return kNoMemory;
    }
    int rc = header(info);
    if (rc < 0) {
        return rc;
    }
    // One scan line stores all of its planes one after another, each plane bytesPerLine long.
    const size_t lineBytes = size_t(planes) * size_t(bytesPerLine);
    std::vector<uint8_t> line(lineBytes, 0);
    RowBuilder out(info);
    ByteReader in(file.first(dataEnd), kPcxHeader);
    // The run state lives outside the row loop, so a run that overshoots one line goes on to fill
    // the next.
    int pendingCount = 0;
    int pendingValue = 0;
    for (int y = 0; y < height; ++y) {
        // Runs may carry over from one line into the next.
        size_t n = 0;
        while (n < lineBytes) {
            if (pendingCount > 0) {
                size_t k = std::min(lineBytes - n, size_t(pendingCount));
                std::memset(line.data() + n, pendingValue, k);
                n += k;
                pendingCount -= int(k);
                continue;
            }
            int c = in.Byte();
            if (c < 0) {
                return kBadData;
            }
            // A count byte of 0xC0 gives a count of zero, so its value byte is consumed and
            // nothing is written.
            if (encoding == 1 && (c & 0xc0) == 0xc0) {
                int v = in.Byte();
                if (v < 0) {
                    return kBadData;
                }
                pendingCount = c & 0x3f;
                pendingValue = v;
            } else {
                // With encoding 0 every byte lands here, including bytes whose top two bits are
                // set.
                line[n++] = uint8_t(c);
            }
        }
        // The planes come red, green, blue, and the library row is stored blue, green, red for
        // each pixel.
        if (info.bits == 24) {
            uint8_t* row = out.Row();
            const uint8_t* r = line.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            for (int x = 0; x < width; ++x) {
                row[3 * x] = b[x];
                row[3 * x + 1] = g[x];
                row[3 * x + 2] = r[x];
            }
            rc = emit(row, y);
        } else if (info.bits == 1 || info.bits == 8) {
            // Single-plane 1- and 8-bit lines already match the library layout. Only the shorter
            // of the two lengths is copied, so the line's padding is dropped.
            std::memcpy(out.Row(), line.data(), std::min<size_t>(lineBytes, info.RowBytes()));
            rc = emit(out.Row(), y);
        } else {
            auto& idx = out.Indexes();
            for (int x = 0; x < width; ++x) {
                int v = 0;
                // Bit x of plane p becomes bit p of the index. For example, bits set in planes 0
                // and 2 give index 5.
                if (bpp == 1) {
                    for (int p = 0; p < planes; ++p) {
                        const uint8_t* pl = line.data() + size_t(p) * bytesPerLine;
                        v |= int(PixelIndex(pl, x, 1)) << p;
                    }
                } else if (bpp == 2) {
                    for (int p = 0; p < planes; ++p) {
                        const uint8_t* pl = line.data() + size_t(p) * bytesPerLine;
                        // Pixels take 2 bits each, leftmost in the high bits, and plane p supplies
                        // index bits 2p and 2p+1. For x = 5 the code reads byte 1 shifted right by
                        // 4.
                        v |= ((pl[x >> 2] >> (6 - 2 * (x & 3))) & 3) << (2 * p);
                    }
                } else {
                    // There are two pixels per byte, and the high nibble comes first.
                    v = (x & 1) ? (line[size_t(x >> 1)] & 15) : (line[size_t(x >> 1)] >> 4);
                }
                idx[size_t(x)] = uint8_t(v);
            }
            rc = emit(out.Pack(), y);
        }
        if (rc < 0) {
            return rc;
        }
    }
    return kOk;
}

// Maps the image to a bits-per-pixel and plane layout and writes the 128-byte header. Each row is
// then written run-length coded, one plane line after another, and 8-bit images are followed by a
// VGA palette block.
int EncodePcx(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write) {
    const int w = info.width;
    const int h = info.height;
    int bits = info.bits;
    if (w <= 0 || h <= 0) {
        return kBadData;
    }
    // The header keeps width - 1 and height - 1 in 16-bit words.
    if (w > 65535 || h > 65535) {
        return kUnsupported;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return kUnsupported;
    }
    // 1-bit images use one 1-bit plane, 4-bit images use four 1-bit planes, 8-bit images use one
    // byte plane, and 24- and 32-bit images use three byte planes, which drops a 32-bit image's
    // fourth byte.
    int bpp = 8, planes = 1;
    if (bits == 1) {
        bpp = 1;
    } else if (bits == 4) {
        bpp = 1;
        planes = 4;
    } else if (bits >= 24) {
        planes = 3;
    }
    // The line length is rounded up to an even count. For example, width 20 at 1 bit needs 3 bytes
    // and is stored in 4.
    int bytesPerLine = int((int64_t(w) * bpp + 7) / 8);
    bytesPerLine += bytesPerLine & 1;
    // A two-colour image is stored with its darker colour first, as readers that ignore
    // the palette of monochrome files expect.
    bool invert = bits == 1 && Brightness(info.palette[0]) > Brightness(info.palette[1]);
    // Zero-filling leaves xmin, ymin and all unset fields at 0.
    uint8_t head[kPcxHeader] = {};
    head[0] = 0x0a;
    head[1] = 5;
    head[2] = 1;
    head[3] = uint8_t(bpp);
    PutLe16(head + 8, uint32_t(w - 1));
    PutLe16(head + 10, uint32_t(h - 1));
    PutLe16(head + 12, uint32_t(std::clamp(info.dpiX, 0, 65535)));
    PutLe16(head + 14, uint32_t(std::clamp(info.dpiY, 0, 65535)));
    // Only images of 4 bits or fewer carry their colours in the header, as 2 or 16 triples. For 1
    // bit, 1 - i swaps the two entries when the image is inverted.
    if (bits <= 4) {
        int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            const Color& c = info.palette[size_t(invert ? 1 - i : i)];
            head[16 + 3 * i] = c.r;
            head[17 + 3 * i] = c.g;
            head[18 + 3 * i] = c.b;
        }
    }
    head[65] = uint8_t(planes);
    PutLe16(head + 66, uint32_t(bytesPerLine));
    PutLe16(head + 68, 1);
    if (!write(head, sizeof head)) {
        return kWriteError;
    }
    const uint64_t stride = info.RowBytes();
    std::vector<uint8_t> row(stride, 0);
    std::vector<uint8_t> plane(static_cast<size_t>(bytesPerLine), 0);
    std::vector<uint8_t> coded;
    coded.reserve(size_t(bytesPerLine) * planes * 2 + 16);
    for (int y = 0; y < h; ++y) {
        int rc = fetch(row.data(), y);
        if (rc < 0) {
            return rc;
        }
        coded.clear();
        if (bits == 1) {
            std::fill(plane.begin(), plane.end(), 0);
            std::memcpy(plane.data(), row.data(), size_t((w + 7) / 8));
            if (invert) {
                for (auto& b : plane) {
                    b = uint8_t(~b);
                }
            }
            if (w % 8) {
                // Bits past the width are cleared so that runs stay long.
                plane[size_t(w / 8)] &= uint8_t(0xff00 >> (w % 8));
                for (size_t i = size_t(w / 8) + 1; i < plane.size(); ++i) {
                    plane[i] = 0;
                }
            } else {
                for (size_t i = size_t(w / 8); i < plane.size(); ++i) {
                    plane[i] = 0;
                }
            }
            EncodeLine(plane.data(), plane.size(), coded);
        } else if (bits == 4) {
            // Plane p gets bit p of each 4-bit index, with the leftmost pixel in the high bit.
            for (int p = 0; p < 4; ++p) {
                std::fill(plane.begin(), plane.end(), 0);
                for (int x = 0; x < w; ++x) {
                    int v = PixelIndex(row.data(), x, 4);
                    if ((v >> p) & 1) {
                        plane[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
                    }
                }
                EncodeLine(plane.data(), plane.size(), coded);
            }
        } else if (bits == 8) {
            std::fill(plane.begin(), plane.end(), 0);
            std::memcpy(plane.data(), row.data(), size_t(w));
            EncodeLine(plane.data(), plane.size(), coded);
        } else {
            // step is 3 or 4. Plane 0 takes byte 2 of each pixel (red), then green, then byte 0
            // (blue).
            const int step = bits / 8;
            for (int p = 0; p < 3; ++p) {
                std::fill(plane.begin(), plane.end(), 0);
                for (int x = 0; x < w; ++x) {
                    plane[size_t(x)] = row[size_t(x) * step + size_t(2 - p)];
                }
                EncodeLine(plane.data(), plane.size(), coded);
            }
        }
        // All planes of a row go out in one write.
        if (!write(coded.data(), coded.size())) {
            return kWriteError;
        }
    }
    // The 769-byte block goes after the image data, where the reader looks for it. It always holds
    // 256 entries, whatever the image's colour count.
    if (bits == 8) {
        uint8_t pal[kVgaPaletteBytes];
        pal[0] = 12;
        for (int i = 0; i < 256; ++i) {
            const Color& c = info.palette[size_t(i)];
            pal[1 + 3 * i] = c.r;
            pal[2 + 3 * i] = c.g;
            pal[3 + 3 * i] = c.b;
        }
        if (!write(pal, sizeof pal)) {
            return kWriteError;
        }
    }
    return kOk;
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

const RegisterStandardFormat<PcxSignature, DecodePcx, EncodePcx> kPcx("pcx", IMGTYPE_PCX);

}  // namespace
