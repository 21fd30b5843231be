// Scitex CT continuous-tone files: a parameter block at 1024 and, from 2048, the lines
// of each colour separation in turn.
#include <new>
#include <vector>

#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

// Caps parsed numbers at 1048576, so both the parse and the image sizes stay in range.
constexpr int64_t kMaxNumber = 1 << 20;

int scitex_test(const uint8_t*, ImgKitFile* file) {
    uint8_t b[2];
    if (!ReadAt(file, 80, b, sizeof b)) {
        return 0;
    }
    // Accepts the file when byte 80 is 'C' or byte 81 is 'T'.
    return b[0] == 'C' || b[1] == 'T';
}

// A 12-character decimal field; spaces are ignored wherever they stand. -1 for any
// other character or a value too large for an image side.
int64_t scitex_parse_number(const uint8_t* field) {
    int64_t v = 0;
    bool digits = false;
    for (int i = 0; i < 12; ++i) {
        const uint8_t c = field[i];
        // NUL bytes are skipped like spaces, so "1 2" reads as 12; a field of only spaces and NULs
        // gives -1.
        if (c == ' ' || c == 0) {
            continue;
        }
        if (c < '0' || c > '9') {
            return -1;
        }
        v = v * 10 + (c - '0');
        digits = true;
        // Checking after every digit stops the value before it can overflow: 1048577 gives -1.
        if (v > kMaxNumber) {
            return -1;
        }
    }
    return digits ? v : -1;
}

int scitex_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
                ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t p[256];
    if (!ReadAt(file, start + 1024, p, sizeof p)) {
        return IMGERR_HEADER;
    }
    // The separation count is byte 1 of the parameter block; only 1, 3 and 4 are read.
    const int separations = p[1];
    if (separations != 1 && separations != 3 && separations != 4) {
        return IMGERR_UNSUPPORTED;
    }
    // Height and width are the fields at 32 and 44 of the block, which are start + 1056 and start
    // + 1068 in the file.
    const int64_t height = scitex_parse_number(p + 32);
    const int64_t width = scitex_parse_number(p + 44);
    if (height <= 0 || width <= 0) {
        return IMGERR_READ;
    }
    HeaderPtr h = NewHeader();
    if (!h) {
        return IMGERR_NOMEM;
    }
    // Each separation adds 8 bits per pixel: 8, 24 or 32.
    imgk_init_header(h.get(), int(width), int(height), 8 * separations, 0, 0);
    int r = imgk_check_header(h.get());
    if (r < 0) {
        return r;
    }
    r = headerSink(h.get(), context);
    if (r < 0) {
        return r;
    }
    if (imgk_seek(file, start + 2048, 0) != start + 2048) {
        return IMGERR_READ;
    }
    // Each separation line is padded to an even length, so a width of 5 reads 6 bytes per
    // separation.
    const size_t n = size_t(width + (width & 1));
    const int rowBytes = int(imgk_row_bytes(width, 8 * separations));
    std::vector<uint8_t> lines, row;
    try {
        lines.resize(n * size_t(separations));
        row.assign(size_t(rowBytes), 0);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    for (int y = 0; y < height; ++y) {
        // One image row is the lines of all separations, read together in a single call.
        if (!ReadFull(file, lines.data(), int64_t(lines.size()))) {
            return IMGERR_READ;
        }
        for (size_t x = 0; x < size_t(width); ++x) {
            if (separations == 1) {
                row[x] = lines[x];
            } else if (separations == 3) {
                // With three separations, the third line supplies the first byte of each pixel and
                // the first line the last byte.
                row[x * 3] = lines[2 * n + x];
                row[x * 3 + 1] = lines[n + x];
                row[x * 3 + 2] = lines[x];
            } else {
                for (size_t s = 0; s < 4; ++s) {
                    // With four separations, each value is inverted and kept in line order, so 0
                    // becomes 255.
                    row[x * 4 + s] = uint8_t(255 - lines[s * n + x]);
                }
            }
        }
        // The sink receives rowBytes from imgk_row_bytes; any bytes past the pixels keep the zeros
        // they were assigned.
        const int s = rowSink(row.data(), context, y, rowBytes);
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

const ImgKitRegisterFormat kScitexFormat({.ext = "sct", .test = scitex_test, .read = scitex_read});

}  // namespace
}  // namespace imgkit::vendor
