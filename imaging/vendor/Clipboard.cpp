// Windows clipboard files: a directory of clipboard formats; the device-independent
// bitmap entry (CF_DIB) is read.
#include <new>
#include <vector>

#include "imaging/codecs/DibRows.h"
#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

constexpr int kCfDib = 8;
// A directory entry: format identifier (16 bits), data length (32), data offset (32)
// and the format's name (79 bytes).
constexpr int kEntryBytes = 89;

int clp_test(const uint8_t* first, ImgKitFile*) {
    return first[0] == 0x50 && first[1] == 0xC3;
}

// Rows of a 1-bit bitmap whose palette was turned round: the bits are inverted.
struct InvertingSink {
    ImgKitRowSink sink;
    void* context;
    std::vector<uint8_t> row;
};

int InvertRow(const uint8_t* row, void* context, int rowIndex, int byteLength) {
    auto* s = static_cast<InvertingSink*>(context);
    if (byteLength < 0 || size_t(byteLength) > s->row.size()) {
        return IMGERR_READ;
    }
    for (int i = 0; i < byteLength; ++i) {
        s->row[size_t(i)] = uint8_t(~row[i]);
    }
    return s->sink(s->row.data(), s->context, rowIndex, byteLength);
}

// 16-bit rows (5 bits each of blue, green and red) widened to 24 bits.
int ReadRows16(ImgKitFile* file, int width, int height, bool topDown, ImgKitRowSink rowSink,
               void* context) {
    std::vector<uint8_t> in, out;
    try {
        in.resize(size_t(imgk_row_bytes(width, 16)));
        out.assign(size_t(imgk_row_bytes(width, 24)), 0);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    for (int i = 0; i < height; ++i) {
        if (!ReadFull(file, in.data(), int64_t(in.size()))) {
            return IMGERR_READ;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned v = Le16(&in[size_t(x) * 2]);
            out[size_t(x) * 3] = uint8_t((v & 31) << 3);
            out[size_t(x) * 3 + 1] = uint8_t(((v >> 5) & 31) << 3);
            out[size_t(x) * 3 + 2] = uint8_t(((v >> 10) & 31) << 3);
        }
        const int s = rowSink(out.data(), context, topDown ? i : height - 1 - i, int(out.size()));
        if (s < 0) {
            return s;
        }
    }
    return 0;
}

int clp_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
             ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t head[4];
    if (!ReadAt(file, start, head, sizeof head)) {
        return IMGERR_HEADER;
    }
    const int count = LeI16(head + 2);
    int64_t dibPos = -1;
    for (int i = 0; i < count; ++i) {
        uint8_t e[10];
        if (!ReadAt(file, start + 4 + int64_t{i} * kEntryBytes, e, sizeof e)) {
            return IMGERR_HEADER;
        }
        if (Le16(e) == kCfDib) {
            dibPos = start + int64_t{Le32(e + 6)};
            break;
        }
    }
    if (dibPos < 0) {
        return IMGERR_UNSUPPORTED;
    }
    uint8_t bi[40];
    if (!ReadAt(file, dibPos, bi, sizeof bi)) {
        return IMGERR_HEADER;
    }
    const uint32_t infoSize = Le32(bi);
    const int32_t width = int32_t(Le32(bi + 4));
    const int32_t storedHeight = int32_t(Le32(bi + 8));
    const int bits = Le16(bi + 14);
    const uint32_t compression = Le32(bi + 16);
    const uint32_t dataBytes = Le32(bi + 20);
    const int32_t pelsX = int32_t(Le32(bi + 24));
    const int32_t pelsY = int32_t(Le32(bi + 28));
    const uint32_t colorsUsed = Le32(bi + 32);
    if (infoSize < 40 || infoSize > 124 || width <= 0 || storedHeight == 0 ||
        storedHeight == INT32_MIN) {
        return IMGERR_READ;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return IMGERR_READ;
    }
    const bool topDown = storedHeight < 0;
    const int32_t height = topDown ? -storedHeight : storedHeight;
    const bool rle8 = compression == 1 && bits == 8;
    const bool rle4 = compression == 2 && bits == 4;
    if ((compression != 0 && !rle8 && !rle4) || (topDown && compression != 0)) {
        return IMGERR_READ;
    }
    int dpiX = 0;
    int dpiY = 0;
    if (pelsX > 0 && pelsY > 0) {
        dpiX = int(pelsX * 0.0254);
        dpiY = int(pelsY * 0.0254);
    }
    HeaderPtr h = NewHeader();
    if (!h) {
        return IMGERR_NOMEM;
    }
    imgk_init_header(h.get(), width, height, bits == 16 ? 24 : bits, dpiX, dpiY);
    int r = imgk_check_header(h.get());
    if (r < 0) {
        return r;
    }
    if (imgk_seek(file, dibPos + infoSize, 0) != dibPos + infoSize) {
        return IMGERR_READ;
    }
    // The palette: biClrUsed entries when given, else all 2^bits; entries beyond
    // 2^bits are skipped.
    if (bits <= 8) {
        const uint32_t entries = 1u << bits;
        const uint32_t stored = colorsUsed != 0 ? colorsUsed : entries;
        if (stored > 65536) {
            return IMGERR_READ;
        }
        std::vector<uint8_t> pal(size_t(stored) * 4);
        if (!ReadFull(file, pal.data(), int64_t(pal.size()))) {
            return IMGERR_HEADER;
        }
        for (uint32_t i = 0; i < entries; ++i) {
            h->palette[i] = i < stored
                                ? ImgKitRgbQuad{pal[i * 4], pal[i * 4 + 1], pal[i * 4 + 2], 0}
                                : ImgKitRgbQuad{0, 0, 0, 0};
        }
    } else if (colorsUsed != 0) {
        if (colorsUsed > 65536) {
            return IMGERR_READ;
        }
        const int64_t pos = imgk_seek(file, int64_t{colorsUsed} * 4, 1);
        if (pos < 0) {
            return IMGERR_READ;
        }
    }
    bool invert = false;
    if (bits == 1) {
        const ImgKitRgbQuad& e0 = h->palette[0];
        if (e0.blue != 0 && e0.green != 0 && e0.red != 0) {
            h->palette[0] = {0, 0, 0, 0};
            h->palette[1] = {255, 255, 255, 0};
            invert = true;
        }
    }
    r = headerSink(h.get(), context);
    if (r < 0) {
        return r;
    }
    if (bits == 16) {
        return ReadRows16(file, width, height, topDown, rowSink, context);
    }
    ImgKitHeader dib = *h;
    dib.biHeight = storedHeight;
    if (rle8) {
        return imgk_dib_read_rle8(file, &dib, dataBytes, rowSink, context);
    }
    if (rle4) {
        return imgk_dib_read_rle4(file, &dib, dataBytes, rowSink, context);
    }
    if (invert) {
        InvertingSink s{rowSink, context, {}};
        try {
            s.row.resize(size_t(imgk_row_bytes(width, 1)));
        } catch (const std::bad_alloc&) {
            return IMGERR_NOMEM;
        }
        return imgk_dib_read_rows(file, &dib, InvertRow, &s);
    }
    return imgk_dib_read_rows(file, &dib, rowSink, context);
}

const ImgKitRegisterFormat kClipboardFormat({.ext = "clp", .test = clp_test, .read = clp_read});

}  // namespace
}  // namespace imgkit::vendor
