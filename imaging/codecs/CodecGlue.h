// Glue between the byte-level codecs and the library's codec contract: loading the
// file image a reader works on, turning ImageInfo into ImgKitHeader and back, and
// wrapping the library's sinks and sources.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ImgKitCodec.h"
#include "imaging/codecs/CodecBytes.h"

namespace imgkit::codec {

// Largest file image a reader loads.
inline constexpr int64_t kMaxFileBytes = int64_t{1} << 31;

// Reads up to n bytes from the file's current position (fewer where the file ends first).
// Returns 0 or a negative code.
inline int ReadBytes(ImgKitFile* file, int64_t n, std::vector<uint8_t>& out) {
    if (n > kMaxFileBytes) {
        return kNoMemory;
    }
    try {
        out.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    const int64_t got = n > 0 ? imgk_read(file, out.data(), n) : 0;
    out.resize(size_t(std::max<int64_t>(got, 0)));
    return kOk;
}

// Reads the image that starts at first (an offset, or a page flag with the file already
// positioned) up to the end of the file. Returns 0 or a negative code.
inline int LoadFileImage(uint32_t first, ImgKitFile* file, std::vector<uint8_t>& out) {
    int64_t start;
    if (first & IMGK_PAGE_FLAG) {
        start = imgk_seek(file, 0, 1);
    } else {
        start = imgk_seek(file, int64_t(first), 0);
    }
    const int64_t length = imgk_file_length(file);
    if (start < 0 || length < 0) {
        return kBadData;
    }
    if (start > length) {
        return kShortHeader;
    }
    return ReadBytes(file, length - start, out);
}

inline void ToHeader(const ImageInfo& info, ImgKitHeader& h) {
    imgk_init_header(&h, info.width, info.height, info.bits, info.dpiX, info.dpiY);
    if (info.bits <= 8) {
        const int n = 1 << info.bits;
        for (int i = 0; i < n; ++i) {
            const Color& c = info.palette[size_t(i)];
            h.palette[i] = {c.b, c.g, c.r, 0};
        }
    }
}

inline ImageInfo FromHeader(const ImgKitHeader& h) {
    ImageInfo info;
    info.width = h.biWidth;
    info.height = h.biHeight;
    info.bits = h.biBitCount;
    info.dpiX = h.biXPelsPerMeter;
    info.dpiY = h.biYPelsPerMeter;
    if (info.bits == 1 || info.bits == 4 || info.bits == 8) {
        info.colors = 1 << info.bits;
        bool allSame = true;
        for (int i = 0; i < info.colors; ++i) {
            const ImgKitRgbQuad& q = h.palette[i];
            info.palette[size_t(i)] = Color{q.blue, q.green, q.red};
            allSame = allSame && info.palette[size_t(i)] == info.palette[0];
        }
        // A header whose palette was never filled (every entry alike) stands for the
        // library's own palette: black to white, so 1-bit rows keep set bit = white.
        if (allSame) {
            SetGreyRamp(info);
        }
    }
    return info;
}

// Sinks of a read: the header goes through the library's header sink (after the
// library's own size check), rows through its row sink.
struct ReadSinks {
    ImgKitRowSink rowSink;
    void* context;
    ImgKitHeaderSink headerSink;
    int rowBytes = 0;

    HeaderFn Header() {
        return [this](const ImageInfo& info) {
            ImgKitHeader h;
            ToHeader(info, h);
            int rc = imgk_check_header(&h);
            if (rc < 0) {
                return rc;
            }
            rowBytes = int(imgk_row_bytes(info.width, info.bits));
            return headerSink(&h, context);
        };
    }
    RowEmitFn Rows() {
        return [this](const uint8_t* row, int index) {
            return rowSink(row, context, index, rowBytes);
        };
    }
};

inline RowFetchFn FetchFrom(ImgKitRowSource source, void* context, const ImgKitHeader* h) {
    const int n = int(imgk_row_bytes(h->biWidth, h->biBitCount));
    return [source, context, n](uint8_t* row, int index) { return source(context, row, index, n); };
}

inline WriteFn WriteTo(ImgKitFile* file) {
    return [file](const void* d, size_t n) {
        return n == 0 || imgk_write(file, d, int64_t(n)) == int64_t(n);
    };
}

// Whether a 1-bit image keeps its white in entry 0 (so its rows need inverting for
// formats whose set bit is white).
inline bool WhiteIsZero(const ImageInfo& info) {
    auto lum = [](const Color& c) { return c.r * 30 + c.g * 59 + c.b * 11; };
    return lum(info.palette[0]) > lum(info.palette[1]);
}

}  // namespace imgkit::codec
