// PNG files through libpng: every colour type and depth is read (16 bits become 8,
// transparency, of an alpha channel or a tRNS chunk, is laid over white); palette, grey and
// 24-bit images are written.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/CodecGlue.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// Reading uses in and pos. Writing uses write, and writeFailed records a failed write before
// png_error jumps away.
struct PngIo {
    std::span<const uint8_t> in;
    size_t pos = 0;
    const WriteFn* write = nullptr;
    bool writeFailed = false;
};

// libpng needs this handler never to return, so it jumps back to the setjmp in DecodeUnderJump or
// EncodeUnderJump and drops the message.
[[noreturn]] void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t n) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    // pos only moves forward after this check, so in.size() - pos cannot wrap around.
    if (n > io->in.size() - io->pos) {
        png_error(png, "truncated");
    }
    std::memcpy(out, io->in.data() + io->pos, n);
    io->pos += n;
}

void PngWrite(png_structp png, png_bytep data, size_t n) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (!(*io->write)(data, n)) {
        io->writeFailed = true;
        png_error(png, "write");
    }
}
void PngFlush(png_structp) {}

// pHYs counts pixels per metre, and 0.0254 metres make an inch, so 11811 gives 300 dpi. When the
// chunk is missing or its unit is not the metre, the result is 0.
int DpiOf(png_structp png, png_infop info, bool x) {
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (!png_get_pHYs(png, info, &rx, &ry, &unit) || unit != PNG_RESOLUTION_METER) {
        return 0;
    }
    return int(std::lround(double(x ? rx : ry) * 0.0254));
}

// A colour of the given opacity (0 transparent, 255 opaque) laid over white.
Color OverWhite(Color c, uint8_t opacity) {
    auto over = [opacity](uint8_t v) {
        // Opacity 128 over black gives (0 + 255 * 127 + 127) / 255 = 127.
        return uint8_t((v * opacity + 255 * (255 - opacity) + 127) / 255);
    };
    return Color{over(c.b), over(c.g), over(c.r)};
}

// The reading part that runs under libpng's error jump: only plain data lives here, so
// that a jump out of libpng leaves nothing to destroy. Returns the result code.
struct PngDecodeState {
    // Only pointers are kept here. The vectors belong to DecodePng, outside the jump, so their
    // destructors still run after a longjmp.
    const HeaderFn* header;
    const RowEmitFn* emit;
    std::vector<uint8_t>* line;    // one decoded row as libpng hands it out
    std::vector<uint8_t>* packed;  // one row in the library's layout
    std::vector<uint8_t>* whole;   // the whole image, for interlaced files
    // The callback result is kept in the caller's memory, not in a local, so the setjmp branch can
    // read it after a jump.
    int rc;
};

int DecodeUnderJump(png_structp png, png_infop info, PngDecodeState* s) {
    if (setjmp(png_jmpbuf(png))) {
        return s->rc < 0 ? s->rc : kBadData;
    }
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    ImageInfo img;
    img.width = int(w);
    img.height = int(h);
    img.dpiX = DpiOf(png, info, true);
    img.dpiY = DpiOf(png, info, false);
    // 16-bit samples become 8 bits, so every later step sees at most 8 bits per channel.
    if (depth == 16) {
        png_set_strip_16(png);
    }
    // A tRNS chunk names transparent palette entries (with their opacity) or one transparent
    // grey level or colour.
    png_bytep trnsAlpha = nullptr;
    int trnsCount = 0;
    png_color_16p trnsColor = nullptr;
    const bool trns = png_get_tRNS(png, info, &trnsAlpha, &trnsCount, &trnsColor) != 0;
    const bool lowGrey = colorType == PNG_COLOR_TYPE_GRAY && depth < 8;
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    // Palette images and grey images under 8 bits keep their tRNS data and apply it to their
    // palette below.
    if (trns && colorType != PNG_COLOR_TYPE_PALETTE && !lowGrey) {
        png_set_tRNS_to_alpha(png);  // then laid over white as an alpha channel is
        alpha = true;
    }
    if (alpha) {
        png_color_16 white{};
        // White is the file's maximum sample value, for example 255 at depth 8 or 65535 at depth
        // 16. The 1.0 passed to png_set_background is its gamma argument.
        white.red = white.green = white.blue = white.gray = uint16_t((1u << depth) - 1);
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0);
    }
    int stored = 8;  // bits per pixel of the rows libpng hands out
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(png, info, &pal, &n);
        // Depth 1 gives a 1-bit image, depths 2 and 4 give 4-bit images, and depth 8 gives an
        // 8-bit image.
        img.bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
        img.colors = 1 << img.bits;
        for (int i = 0; i < std::min(n, 256); ++i) {
            Color c{pal[i].blue, pal[i].green, pal[i].red};
            // Entries at or past trnsCount stay opaque.
            if (trns && trnsAlpha && i < trnsCount) {
                c = OverWhite(c, trnsAlpha[i]);
            }
            img.palette[size_t(i)] = c;
        }
        // 1, 4 and 8-bit rows come packed as the library keeps them; 2-bit rows are
        // unpacked to a byte per pixel and packed again at 4 bits.
        if (depth == 2) {
            png_set_packing(png);
        } else {
            stored = depth;
        }
    } else if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) {
        img.bits = depth == 1 ? 1 : 4;
        img.colors = 1 << img.bits;
        // Depth 2 gives 4 levels: 0, 85, 170 and 255.
        const int levels = 1 << depth;
        for (int i = 0; i < levels; ++i) {
            uint8_t v = uint8_t(i * 255 / (levels - 1));
            img.palette[size_t(i)] = Color{v, v, v};
        }
        if (trns && trnsColor && trnsColor->gray < levels) {
            img.palette[trnsColor->gray] = Color{255, 255, 255};
        }
        if (depth == 2) {
            png_set_packing(png);
        } else {
            stored = depth;
        }
    } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        img.bits = 8;
        SetGreyRamp(img);
    } else {
        // RGB and RGBA (with the alpha already laid over white) are delivered with blue first.
        img.bits = 24;
        stored = 24;
        png_set_bgr(png);
    }
    if (!SizeAcceptable(img.width, img.height, std::max(img.bits, 8))) {
        s->rc = kNoMemory;
        return kNoMemory;
    }
    // This returns 7 for an Adam7 file and 1 otherwise. png_read_update_info must come after all
    // the set calls above.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t lineBytes = size_t((int64_t(img.width) * stored + 7) / 8);
    // Checks that the transforms give the expected row width. For example, a 2-bit palette row of
    // width 100 with packing gives 100 bytes.
    if (png_get_rowbytes(png, info) != lineBytes) {
        return kBadData;
    }
    // header runs only after every check has passed.
    s->rc = (*s->header)(img);
    if (s->rc < 0) {
        return s->rc;
    }
    s->line->assign(lineBytes, 0);
    s->packed->assign(img.RowBytes(), 0);
    // Rows whose stored width equals img.bits are copied as they are. Byte-per-pixel rows from
    // depth 2 are packed to 4 bits.
    auto deliver = [&](uint8_t* line, int y) {
        if (stored == img.bits) {
            std::memcpy(s->packed->data(), line, lineBytes);
        } else {
            PackIndexes(line, img.width, img.bits, s->packed->data());
        }
        return (*s->emit)(s->packed->data(), y);
    };
    // Each pass writes its pixels into the whole image held in memory (lineBytes times height
    // bytes), and rows go to emit only after the last pass.
    if (passes > 1) {
        s->whole->assign(lineBytes * img.height, 0);
        for (int p = 0; p < passes; ++p) {
            for (int y = 0; y < img.height; ++y) {
                png_read_row(png, s->whole->data() + lineBytes * size_t(y), nullptr);
            }
        }
        for (int y = 0; y < img.height; ++y) {
            s->rc = deliver(s->whole->data() + lineBytes * size_t(y), y);
            if (s->rc < 0) {
                return s->rc;
            }
        }
    } else {
        for (int y = 0; y < img.height; ++y) {
            png_read_row(png, s->line->data(), nullptr);
            s->rc = deliver(s->line->data(), y);
            if (s->rc < 0) {
                return s->rc;
            }
        }
    }
    // This reads the chunks after the image data. A libpng error here still returns kBadData, even
    // though every row has already been emitted.
    png_read_end(png, nullptr);
    return kOk;
}

struct PngEncodeState {
    const ImageInfo* img;
    const RowFetchFn* fetch;
    std::vector<uint8_t>* row;
    std::vector<uint8_t>* out;
    int rc;
};

// Checks that each of the 2^bits entries is an evenly spaced grey. At 1 bit that means entry 0 is
// black and entry 1 is white.
bool IsGreyRamp(const ImageInfo& img) {
    const int n = 1 << img.bits;
    for (int i = 0; i < n; ++i) {
        uint8_t v = uint8_t(i * 255 / (n - 1));
        if (!(img.palette[size_t(i)] == Color{v, v, v})) {
            return false;
        }
    }
    return true;
}

int EncodeUnderJump(png_structp png, png_infop info, PngEncodeState* s) {
    if (setjmp(png_jmpbuf(png))) {
        return s->rc < 0 ? s->rc : kWriteError;
    }
    const ImageInfo& img = *s->img;
    // An image with a grey-ramp palette is written as PNG grey, with no PLTE chunk.
    const bool grey = img.bits <= 8 && IsGreyRamp(img);
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    if (img.bits <= 8) {
        colorType = grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
        depth = img.bits;
    } else if (img.bits == 32) {
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    }
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), depth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color pal[256];
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        const int n = 1 << img.bits;
        for (int i = 0; i < n; ++i) {
            const Color& c = img.palette[size_t(i)];
            pal[i] = png_color{c.r, c.g, c.b};
        }
        png_set_PLTE(png, info, pal, n);
    }
    // 300 dpi becomes lround(11811.02) = 11811 pixels per metre.
    if (img.dpiX > 0 && img.dpiY > 0) {
        png_set_pHYs(png, info, png_uint_32(std::lround(img.dpiX / 0.0254)),
                     png_uint_32(std::lround(img.dpiY / 0.0254)), PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    // Library rows hold blue first, so libpng is told to swap the bytes back as it writes.
    if (img.bits >= 24) {
        png_set_bgr(png);
    }
    // These are the row's meaningful bytes. For example, width 10 at 4 bits gives 5.
    const size_t used = size_t((int64_t(img.width) * img.bits + 7) / 8);
    for (int y = 0; y < img.height; ++y) {
        s->rc = (*s->fetch)(s->row->data(), y);
        if (s->rc < 0) {
            return s->rc;
        }
        // 24-bit rows go straight to libpng. Other depths are first copied to out, without the
        // library's row padding.
        if (img.bits == 24) {
            png_write_row(png, s->row->data());
            continue;
        }
        std::memcpy(s->out->data(), s->row->data(), used);
        png_write_row(png, s->out->data());
    }
    png_write_end(png, nullptr);
    return kOk;
}

}  // namespace

// Compares the first 8 bytes with the PNG signature.
bool PngSignature(const uint8_t* p) {
    return png_sig_cmp(p, 0, 8) == 0;
}

int DecodePng(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit) {
    if (file.size() < 8) {
        return kShortHeader;
    }
    if (!PngSignature(file.data())) {
        return kBadData;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        return kNoMemory;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return kNoMemory;
    }
    PngIo io;
    io.in = file;
    png_set_read_fn(png, &io, PngRead);
    // Images wider or taller than kMaxSide are refused, and a single chunk may take at most 64
    // MiB.
    png_set_user_limits(png, png_uint_32(kMaxSide), png_uint_32(kMaxSide));
    png_set_chunk_malloc_max(png, 64u << 20);
    // These buffers live outside the jump function, so a longjmp never skips their destructors.
    std::vector<uint8_t> line, packed, whole;
    PngDecodeState s{&header, &emit, &line, &packed, &whole, kOk};
    int rc = DecodeUnderJump(png, info, &s);
    // The read structures are freed on every path, after a jump as well as after success.
    png_destroy_read_struct(&png, &info, nullptr);
    return rc;
}

int EncodePng(const ImageInfo& img, const RowFetchFn& fetch, const WriteFn& write) {
    if (img.width <= 0 || img.height <= 0) {
        return kBadData;
    }
    if (img.bits != 1 && img.bits != 4 && img.bits != 8 && img.bits != 24 && img.bits != 32) {
        return kUnsupported;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        return kNoMemory;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return kNoMemory;
    }
    PngIo io;
    io.write = &write;
    png_set_write_fn(png, &io, PngWrite, PngFlush);
    std::vector<uint8_t> row(img.RowBytes(), 0), out(img.RowBytes(), 0);
    PngEncodeState s{&img, &fetch, &row, &out, kOk};
    int rc = EncodeUnderJump(png, info, &s);
    png_destroy_write_struct(&png, &info);
    if (rc == kOk && io.writeFailed) {
        rc = kWriteError;
    }
    return rc;
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

const RegisterStandardFormat<PngSignature, DecodePng, EncodePng> kPng("png", IMGTYPE_PNG);

}  // namespace
