// GX2 paint images: run-coded lines, each after the first coded as a change mask
// against the line before; planar images store one bit plane after the other. All
// lines are decoded to a temporary file first, then the rows are assembled from it.
#include <cstring>
#include <new>
#include <vector>

#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

constexpr int kTempFileError = -6;

int gx2_test(const uint8_t* first, ImgKitFile*) {
    return first[0] == 'G' && first[1] == 'X' && first[2] == '2';
}

// The run-coded byte stream: c with bit 7 set: (c AND 127) copies of the next byte;
// else c literal bytes. Runs and literals may span lines.
struct RunState {
    explicit RunState(ImgKitFile* file) : in(file) {}
    ByteStream in;
    int runLeft = 0;
    int runValue = 0;
    int literalLeft = 0;
};

// The next decoded byte, or -1 when the data end.
int gx2_unpack_runs(RunState& s) {
    for (;;) {
        if (s.runLeft > 0) {
            --s.runLeft;
            return s.runValue;
        }
        if (s.literalLeft > 0) {
            --s.literalLeft;
            return s.in.Byte();
        }
        const int c = s.in.Byte();
        if (c < 0) {
            return -1;
        }
        if (c & 0x80) {
            s.runLeft = c & 0x7F;
            s.runValue = s.in.Byte();
            if (s.runValue < 0) {
                return -1;
            }
        } else {
            s.literalLeft = c;
        }
    }
}

// Row i from line i of every plane: a copy for one plane, else the pixel value
// b0 + 2 b1 + 4 b2 ... packed at the image's bit count.
void gx2_merge_planes(const uint8_t* lines, uint8_t* row, int width, size_t lineLength,
                      int planes) {
    if (planes == 1) {
        std::memcpy(row, lines, lineLength);
        return;
    }
    for (int x = 0; x < width; ++x) {
        unsigned v = 0;
        for (int j = 0; j < planes; ++j) {
            v |= PixelIndex(lines + size_t(j) * lineLength, x, 1) << j;
        }
        SetPixelIndex(row, x, planes == 4 ? 4 : 8, v);
    }
}

// The temporary file, closed and removed on every way out.
struct TempSpool {
    char name[512] = {};
    ImgKitFile* file = nullptr;
    ~TempSpool() {
        if (file) {
            imgk_close_file(file);
            imgk_remove_temp(name);
        }
    }
};

int gx2_decode_image(ImgKitFile* file, const ImgKitHeader& h, ImgKitRowSink rowSink, void* context,
                     int planes, size_t lineLength) {
    TempSpool spool;
    spool.file = imgk_temp_file(0, spool.name, sizeof spool.name);
    if (!spool.file) {
        return kTempFileError;
    }
    const size_t maskLength = (lineLength + 7) / 8;
    const int rowBytes = int(imgk_row_bytes(h.biWidth, h.biBitCount));
    std::vector<uint8_t> line, mask, lines, row;
    try {
        line.assign(lineLength, 0);
        mask.assign(maskLength, 0);
        lines.assign(lineLength * size_t(planes), 0);
        row.assign(size_t(rowBytes), 0);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    RunState runs(file);
    if (!runs.in.Init()) {
        return IMGERR_NOMEM;
    }
    const int64_t totalLines = int64_t{planes} * h.biHeight;
    for (int64_t n = 0; n < totalLines; ++n) {
        if (n == 0) {
            for (size_t k = 0; k < lineLength; ++k) {
                const int b = gx2_unpack_runs(runs);
                if (b < 0) {
                    return IMGERR_READ;
                }
                line[k] = uint8_t(b);
            }
        } else {
            for (size_t k = 0; k < maskLength; ++k) {
                const int b = gx2_unpack_runs(runs);
                if (b < 0) {
                    return IMGERR_READ;
                }
                mask[k] = uint8_t(b);
            }
            for (size_t k = 0; k < lineLength; ++k) {
                if (mask[k / 8] & (0x80 >> (k % 8))) {
                    const int b = gx2_unpack_runs(runs);
                    if (b < 0) {
                        return IMGERR_READ;
                    }
                    line[k] = uint8_t(b);
                }
            }
        }
        if (!WriteFull(spool.file, line.data(), int64_t(lineLength))) {
            return IMGERR_WRITE;
        }
    }
    for (int i = 0; i < h.biHeight; ++i) {
        for (int j = 0; j < planes; ++j) {
            const int64_t pos = (int64_t{j} * h.biHeight + i) * int64_t(lineLength);
            if (!ReadAt(spool.file, pos, lines.data() + size_t(j) * lineLength,
                        int64_t(lineLength))) {
                return IMGERR_READ;
            }
        }
        gx2_merge_planes(lines.data(), row.data(), h.biWidth, lineLength, planes);
        const int s = rowSink(row.data(), context, i, rowBytes);
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

int gx2_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
             ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t b[16];
    if (!ReadAt(file, start, b, sizeof b)) {
        return IMGERR_READ;
    }
    const int blockOffset = LeI16(b + 4);
    const int bits = b[6];
    const int width = LeI16(b + 7);
    const int height = LeI16(b + 9);
    if (blockOffset < 0 || width <= 0 || height <= 0) {
        return IMGERR_READ;
    }
    uint8_t flag = 0;
    if (!ReadAt(file, start + blockOffset, &flag, 1)) {
        return IMGERR_HEADER;
    }
    const bool planar = (flag & 0x80) != 0;
    const bool hasPalette = (flag & 3) == 2;
    int planes = 1;
    size_t lineLength = 0;
    if (planar && (bits == 1 || bits == 4 || bits == 8)) {
        planes = bits;
        lineLength = size_t(width + 7) / 8;
    } else if (!planar && (bits == 1 || bits == 4 || bits == 8 || bits == 24)) {
        lineLength = (size_t(width) * size_t(bits) + 7) / 8;
    } else {
        return IMGERR_UNSUPPORTED;
    }
    if (hasPalette && bits > 8) {
        return IMGERR_UNSUPPORTED;
    }
    HeaderPtr h = NewHeader();
    if (!h) {
        return IMGERR_NOMEM;
    }
    imgk_init_header(h.get(), width, height, bits, Le16(b + 11), Le16(b + 13));
    int r = imgk_check_header(h.get());
    if (r < 0) {
        return r;
    }
    if (hasPalette) {
        const int entries = 1 << bits;
        uint8_t pal[256 * 3];
        if (!ReadFull(file, pal, entries * 3)) {
            return IMGERR_HEADER;
        }
        for (int i = 0; i < entries; ++i) {
            h->palette[i] = {pal[i * 3 + 2], pal[i * 3 + 1], pal[i * 3], 0};
        }
    }
    r = headerSink(h.get(), context);
    if (r < 0) {
        return r;
    }
    if (flag & 0x40) {
        uint8_t second[16];
        if (!ReadFull(file, second, sizeof second)) {
            return IMGERR_HEADER;  // no rows: not an image read
        }
    }
    return gx2_decode_image(file, *h, rowSink, context, planes, lineLength);
}

const ImgKitRegisterFormat kGx2Format({.ext = "gx2", .test = gx2_test, .read = gx2_read});

}  // namespace
}  // namespace imgkit::vendor
