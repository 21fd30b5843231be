// Dr. Halo CUT files: width and height, then per row a byte count and run codes of
// 8-bit palette indexes.
#include <new>
#include <vector>

#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

int cut_test(const uint8_t* first, ImgKitFile*) {
    const int width = LeI16(first);
    const int height = LeI16(first + 2);
    return Le16(first + 4) == 0 && width != 0 && first[6] != 0 && first[7] != 0 && width >= 0 &&
           width < 5000 && height >= 0 && height < 5000;
}

// Codes: b with bit 7 set: (b AND 127) copies of the next byte; else b literal bytes.
// Bytes past the row's width are dropped; a code reaching beyond twice the row is bad data.
int cut_decode_rows(ByteStream& in, const ImgKitHeader& h, ImgKitRowSink rowSink, void* context) {
    const int width = h.biWidth;
    const int rowBytes = int(imgk_row_bytes(width, 8));
    std::vector<uint8_t> row;
    try {
        row.assign(size_t(rowBytes), 0);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    for (int y = 0; y < h.biHeight; ++y) {
        uint8_t cw[2];
        if (!in.Take(cw, 2)) {
            return y == 0 ? IMGERR_HEADER : IMGERR_READ;
        }
        const int count = Le16(cw);
        int used = 0;
        int pos = 0;
        while (used < count) {
            const int b = in.Byte();
            if (b < 0) {
                return IMGERR_READ;
            }
            ++used;
            const int n = b & 0x7F;
            if (pos + n > 2 * rowBytes) {
                return IMGERR_READ;
            }
            if (b & 0x80) {
                const int v = in.Byte();
                if (v < 0) {
                    return IMGERR_READ;
                }
                ++used;
                for (int i = 0; i < n; ++i, ++pos) {
                    if (pos < width) {
                        row[size_t(pos)] = uint8_t(v);
                    }
                }
            } else {
                for (int i = 0; i < n; ++i, ++pos) {
                    const int v = in.Byte();
                    if (v < 0) {
                        return IMGERR_READ;
                    }
                    if (pos < width) {
                        row[size_t(pos)] = uint8_t(v);
                    }
                }
                used += n;
            }
        }
        const int s = rowSink(row.data(), context, y, rowBytes);
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

int cut_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
             ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t b[6];
    if (!ReadAt(file, start, b, sizeof b)) {
        return IMGERR_HEADER;
    }
    const int width = Le16(b);
    const int height = Le16(b + 2);
    if (width == 0 || height == 0) {
        return IMGERR_READ;
    }
    HeaderPtr h = NewHeader();
    if (!h) {
        return IMGERR_NOMEM;
    }
    imgk_init_header(h.get(), width, height, 8, 0, 0);
    int r = imgk_check_header(h.get());
    if (r < 0) {
        return r;
    }
    r = headerSink(h.get(), context);
    if (r < 0) {
        return r;
    }
    ByteStream in(file);
    if (!in.Init()) {
        return IMGERR_NOMEM;
    }
    return cut_decode_rows(in, *h, rowSink, context);
}

const ImgKitRegisterFormat kCutFormat({.ext = "cut", .test = cut_test, .read = cut_read});

}  // namespace
}  // namespace imgkit::vendor
