// GEM bit images: a big-endian header and scan lines of run-coded bit planes.
#include <algorithm>
#include <new>
#include <vector>

#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

int gemimg_test(const uint8_t* first, ImgKitFile*) {
    return first[0] == 0 && first[1] == 1 && first[2] == 0 && (first[3] == 8 || first[3] == 9);
}

void SetPalette(ImgKitHeader& h, int planes, unsigned selector) {
    if (planes == 4) {
        const bool grey = (selector & 0x80) != 0;  // bit 7 of the selector's second byte
        for (int i = 0; i < 16; ++i) {
            if (grey) {
                const auto v = uint8_t(i * 16);
                h.palette[i] = {v, v, v, 0};
            } else {
                const uint8_t v = i < 8 ? 128 : 255;
                h.palette[i] = {uint8_t(i & 4 ? v : 0), uint8_t(i & 2 ? v : 0),
                                uint8_t(i & 1 ? v : 0), 0};
            }
        }
    }
    // 1 plane: 0 black, 1 white; 8 planes: the grey ramp (both as initialised).
}

// Turns a plane-ordered scan line into a packed row (set GEM bits are dark).
void gemimg_merge_planes(const uint8_t* line, uint8_t* row, int width, int planes) {
    const int bpl = (width + 7) / 8;
    if (planes == 1) {
        for (int i = 0; i < bpl; ++i) {
            row[i] = uint8_t(~line[i]);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        unsigned v = 0;
        for (int k = 0; k < planes; ++k) {
            v |= PixelIndex(line + k * bpl, x, 1) << (planes == 4 ? k : 7 - k);
        }
        if (planes == 4) {
            SetPixelIndex(row, x, 4, 15 - v);
        } else {
            row[x] = uint8_t(255 - v);
        }
    }
}

// Scan-line codes: 0x80, n: n literal bytes; b (not 0 or 0x80): a solid run of b AND
// 127 bytes of 0xFF (bit 7 set) or 0x00; 0, n, pattern: the pattern n times; 0, 0, x,
// n: the line occurs n times. Bytes past the line are dropped.
int gemimg_decode_rows(ByteStream& in, const ImgKitHeader& h, int planes, int patternLength,
                       ImgKitRowSink rowSink, void* context) {
    const int width = h.biWidth;
    const size_t lineBytes = size_t(planes) * size_t((width + 7) / 8);
    const int rowBytes = int(imgk_row_bytes(width, planes));
    std::vector<uint8_t> line, row, pattern;
    try {
        line.assign(lineBytes, 0);
        row.assign(size_t(rowBytes), 0xFF);
        pattern.assign(size_t(patternLength), 0);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    int done = 0;
    bool firstByte = true;
    while (done < h.biHeight) {
        int count = 1;
        size_t pos = 0;
        auto put = [&](uint8_t v) {
            if (pos < lineBytes) {
                line[pos] = v;
            }
            ++pos;
        };
        while (pos < lineBytes) {
            const int b = in.Byte();
            if (b < 0) {
                return firstByte ? IMGERR_HEADER : IMGERR_READ;
            }
            firstByte = false;
            if (b == 0) {
                const int n = in.Byte();
                if (n < 0) {
                    return IMGERR_READ;
                }
                if (n == 0) {
                    const int flag = in.Byte();
                    const int times = in.Byte();
                    if (flag < 0 || times < 0) {
                        return IMGERR_READ;
                    }
                    count = times;
                    continue;
                }
                if (!in.Take(pattern.data(), pattern.size())) {
                    return IMGERR_READ;
                }
                for (int i = 0; i < n && pos < lineBytes; ++i) {
                    for (uint8_t v : pattern) {
                        put(v);
                    }
                }
            } else if (b == 0x80) {
                const int n = in.Byte();
                if (n < 0) {
                    return IMGERR_READ;
                }
                for (int i = 0; i < n; ++i) {
                    const int v = in.Byte();
                    if (v < 0) {
                        return IMGERR_READ;
                    }
                    put(uint8_t(v));
                }
            } else {
                const uint8_t v = (b & 0x80) ? 0xFF : 0x00;
                for (int i = 0; i < (b & 0x7F) && pos < lineBytes; ++i) {
                    put(v);
                }
            }
        }
        std::fill(row.begin(), row.end(), uint8_t(0xFF));
        gemimg_merge_planes(line.data(), row.data(), width, planes);
        for (int i = 0; i < count && done < h.biHeight; ++i) {
            const int s = rowSink(row.data(), context, done++, rowBytes);
            if (s < 0) {
                return s;
            }
        }
    }
    return 0;
}

int gemimg_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
                ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t b[18];
    if (!ReadAt(file, start, b, 16)) {
        return IMGERR_HEADER;
    }
    const int headerWords = Be16(b + 2);
    const int planes = Be16(b + 4);
    const int patternLength = Be16(b + 6);
    const int width = Be16(b + 12);
    const int height = Be16(b + 14);
    unsigned selector = 0;
    if (headerWords == 9) {
        if (!ReadFull(file, b + 16, 2)) {
            return IMGERR_HEADER;
        }
        selector = b[17];
    } else if (headerWords != 8) {
        return IMGERR_UNSUPPORTED;
    }
    if (planes != 1 && planes != 4 && planes != 8) {
        return IMGERR_UNSUPPORTED;
    }
    if (width == 0 || height == 0) {
        return IMGERR_READ;
    }
    HeaderPtr h = NewHeader();
    if (!h) {
        return IMGERR_NOMEM;
    }
    imgk_init_header(h.get(), width, height, planes, 0, 0);
    SetPalette(*h, planes, selector);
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
    return gemimg_decode_rows(in, *h, planes, patternLength, rowSink, context);
}

const ImgKitRegisterFormat kGemFormat({.ext = "img", .test = gemimg_test, .read = gemimg_read});

}  // namespace
}  // namespace imgkit::vendor
