// Microsoft Paint files: version 1 ("DanM") holds plain 1-bit rows, version 2 ("Lin")
// a row map and run-coded rows.
#include <cstring>
#include <new>
#include <vector>

#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

int msp_test(const uint8_t* first, ImgKitFile*) {
    // Either signature is accepted: "Lin" marks version 2 and "DanM" marks version 1.
    return std::memcmp(first, "Lin", 3) == 0 || std::memcmp(first, "DanM", 4) == 0;
}

// Version 2 rows: n (1..255) literal bytes; 0, n, v: n copies of v; 0, 0: end of the row.
// A row is also complete once its bytes are all filled; bytes beyond it are dropped.
int msp_decode_v2(ByteStream& in, const ImgKitHeader& h, ImgKitRowSink rowSink, void* context,
                  std::vector<uint8_t>& row) {
    // The bytes that hold biWidth bits: a width of 20 gives 3. The sink still receives row.size()
    // bytes, and bytes past packed keep the zeros they were assigned.
    const int packed = (h.biWidth + 7) / 8;
    const int rowBytes = int(row.size());
    int pos = 0;
    int done = 0;
    // Hands the row to the sink with the next row index, then resets pos so the next byte lands at
    // the start of the row.
    auto deliver = [&]() {
        const int s = rowSink(row.data(), context, done++, rowBytes);
        pos = 0;
        return s;
    };
    while (done < h.biHeight) {
        const int c = in.Byte();
        if (c < 0) {
            return IMGERR_READ;
        }
        // Every literal byte is read, even past the end of the row, so the stream stays in step;
        // only the extra bytes are dropped.
        if (c != 0) {
            for (int i = 0; i < c; ++i) {
                const int b = in.Byte();
                if (b < 0) {
                    return IMGERR_READ;
                }
                if (pos < packed) {
                    row[size_t(pos++)] = uint8_t(b);
                }
            }
        } else {
            const int n = in.Byte();
            if (n < 0) {
                return IMGERR_READ;
            }
            // An end marker delivers the row at once, even when fewer than packed bytes were
            // written.
            if (n == 0) {
                const int s = deliver();
                if (s < 0) {
                    return s;
                }
                continue;
            }
            const int v = in.Byte();
            if (v < 0) {
                return IMGERR_READ;
            }
            // A run stops at the row end, and its remaining count is not carried into the next
            // row. With width 16 (packed 2), 00 03 FF writes FF twice and delivers the row.
            for (int i = 0; i < n && pos < packed; ++i) {
                row[size_t(pos++)] = uint8_t(v);
            }
        }
        // A full row is delivered without waiting for an end marker.
        if (pos >= packed) {
            const int s = deliver();
            if (s < 0) {
                return s;
            }
        }
    }
    // Once biHeight rows have been delivered, any bytes left in the stream are not read.
    return 0;
}

int msp_read_v1(ByteStream& in, const ImgKitHeader& h, ImgKitRowSink rowSink, void* context,
                std::vector<uint8_t>& row) {
    // Version 1 rows are exactly packed bytes each, with no end markers.
    const size_t packed = size_t((h.biWidth + 7) / 8);
    for (int y = 0; y < h.biHeight; ++y) {
        if (!in.Take(row.data(), packed)) {
            return IMGERR_READ;
        }
        const int s = rowSink(row.data(), context, y, int(row.size()));
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

int msp_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
             ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t b[32];
    if (!ReadAt(file, start, b, sizeof b)) {
        return IMGERR_HEADER;
    }
    // Any header that is not "Lin" is read as version 1.
    const bool v2 = std::memcmp(b, "Lin", 3) == 0;
    const int width = Le16(b + 4);
    const int height = Le16(b + 6);
    // A zero width or height is rejected before the header sink is called.
    if (width == 0 || height == 0) {
        return IMGERR_READ;
    }
    HeaderPtr h = NewHeader();
    if (!h) {
        return IMGERR_NOMEM;
    }
    imgk_init_header(h.get(), width, height, 1, 0, 0);
    int r = imgk_check_header(h.get());
    if (r < 0) {
        return r;
    }
    r = headerSink(h.get(), context);
    if (r < 0) {
        return r;
    }
    ByteStream in(file);
    std::vector<uint8_t> row;
    try {
        // The buffer length comes from imgk_row_bytes for 1 bit per pixel and may be longer than
        // the packed width.
        row.assign(size_t(imgk_row_bytes(width, 1)), 0);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    if (!in.Init()) {
        return IMGERR_NOMEM;
    }
    if (v2) {
        // The row map holds 2 bytes per row (200 bytes for a height of 100) and is skipped,
        // because rows are decoded in sequence.
        if (!in.Skip(size_t(height) * 2)) {
            return IMGERR_READ;
        }
        return msp_decode_v2(in, *h, rowSink, context, row);
    }
    return msp_read_v1(in, *h, rowSink, context, row);
}

const ImgKitRegisterFormat kMsPaintFormat({.ext = "msp", .test = msp_test, .read = msp_read});

}  // namespace
}  // namespace imgkit::vendor
