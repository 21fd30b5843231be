// JPEG (JFIF) files through libjpeg: grey files read as 8-bit grey images, colour files
// as 24 bits; grey images are written grey, everything else in colour.
#include <stdio.h>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// The quality EncodeJpegFixed passes for every file written through the library.
constexpr int kQuality = 75;

// libjpeg hands back only cinfo->err, which is cast to JpegError*. mgr must therefore stay the
// first member.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool truncated = false;
};

// Replaces libjpeg's default error exit, which ends the process. It jumps back to the setjmp in
// DecodeUnderJump or EncodeUnderJump instead.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    longjmp(err->jump, 1);
}

// Replaces message output, so nothing is printed. Negative levels are warnings, and only the three
// listed codes set the truncated flag.
void JpegMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    // Warnings of data that ends too early or is corrupt make the read fail; libjpeg
    // itself would fill the rest with grey and report success.
    if (level < 0 &&
        (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER ||
         cinfo->err->msg_code == JWRN_MUST_RESYNC)) {
        err->truncated = true;
    }
}

// Density unit 1 is dots per inch and 2 is dots per centimetre: 118 per cm gives lround(299.72) =
// 300. Unit 0, aspect ratio only, gives 0.
int DpiOf(const jpeg_decompress_struct& c, bool x) {
    const int v = x ? c.X_density : c.Y_density;
    if (c.density_unit == 1) {
        return v;
    }
    if (c.density_unit == 2) {
        return int(std::lround(v * 2.54));
    }
    return 0;
}

// The state lives in the caller's objects and is reached through pointers, so values changed after
// setjmp are still valid when a longjmp returns. rc keeps a callback's failure so it is returned
// instead of kBadData.
struct JpegDecodeState {
    const HeaderFn* header;
    const RowEmitFn* emit;
    std::vector<uint8_t>* line;
    std::vector<uint8_t>* packed;
    int rc;
};

int DecodeUnderJump(jpeg_decompress_struct* c, JpegError* err, std::span<const uint8_t> file,
                    JpegDecodeState* s) {
    if (setjmp(err->jump)) {
        return s->rc < 0 ? s->rc : kBadData;
    }
    jpeg_create_decompress(c);
    // Caps libjpeg's memory use at 512 MiB.
    c->mem->max_memory_to_use = 512L << 20;
    jpeg_mem_src(c, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK) {
        return kBadData;
    }
    ImageInfo img;
    img.width = int(c->image_width);
    img.height = int(c->image_height);
    img.dpiX = DpiOf(*c, true);
    img.dpiY = DpiOf(*c, false);
    // Grey files come out as 8-bit grey with a grey ramp palette. CMYK and YCCK are requested as
    // CMYK and converted below; anything else is asked for as BGR through libjpeg-turbo's
    // JCS_EXT_BGR.
    const bool grey = c->jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
    if (grey) {
        img.bits = 8;
        SetGreyRamp(img);
        c->out_color_space = JCS_GRAYSCALE;
    } else if (cmyk) {
        img.bits = 24;
        c->out_color_space = JCS_CMYK;
    } else {
        img.bits = 24;
        c->out_color_space = JCS_EXT_BGR;
    }
    // The size is refused here, before the header callback and before libjpeg allocates output
    // buffers.
    if (!SizeAcceptable(img.width, img.height, img.bits)) {
        s->rc = kNoMemory;
        return kNoMemory;
    }
    // The library checks the size against its limit before libjpeg allocates.
    s->rc = (*s->header)(img);
    if (s->rc < 0) {
        return s->rc;
    }
    jpeg_start_decompress(c);
    // The rows must match the header already sent to the caller.
    if (int(c->output_width) != img.width || int(c->output_height) != img.height) {
        return kBadData;
    }
    // 1, 3 or 4 bytes per pixel depending on the output colour space; packed is the row handed to
    // emit.
    const size_t lineBytes = size_t(img.width) * size_t(c->output_components);
    s->line->assign(lineBytes, 0);
    s->packed->assign(img.RowBytes(), 0);
    // With an Adobe marker the CMYK samples are taken as stored; otherwise each is read as 255
    // minus the sample. Example without the marker: (0, 255, 255, 0) gives k = 255 and BGR (0, 0,
    // 255), red.
    const bool inverted = cmyk && c->saw_Adobe_marker;
    while (c->output_scanline < c->output_height) {
        const int y = int(c->output_scanline);
        JSAMPROW row = s->line->data();
        if (jpeg_read_scanlines(c, &row, 1) != 1) {
            return kBadData;
        }
        // A truncation warning raised while reading this row fails the read before the row is
        // emitted.
        if (err->truncated) {
            return kBadData;
        }
        uint8_t* out = s->packed->data();
        if (cmyk) {
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* p = s->line->data() + 4 * x;
                int k = inverted ? p[3] : 255 - p[3];
                for (int ch = 0; ch < 3; ++ch) {
                    int v = inverted ? p[ch] : 255 - p[ch];
                    out[3 * x + (2 - ch)] = uint8_t(v * k / 255);
                }
            }
        } else {
            std::memcpy(out, s->line->data(), lineBytes);
        }
        s->rc = (*s->emit)(out, y);
        if (s->rc < 0) {
            return s->rc;
        }
    }
    jpeg_finish_decompress(c);
    // A truncation warning raised during finish also fails the read.
    return err->truncated ? kBadData : kOk;
}

struct JpegEncodeState {
    const ImageInfo* img;
    const RowFetchFn* fetch;
    int quality;
    std::vector<uint8_t>* row;
    std::vector<uint8_t>* line;
    unsigned char** buffer;
    unsigned long* size;
    int rc;
};

// Checks all 2^bits palette entries, for example 2 for a 1-bit image and 256 for 8 bits.
bool AllGrey(const ImageInfo& img) {
    const int n = 1 << img.bits;
    for (int i = 0; i < n; ++i) {
        const Color& c = img.palette[size_t(i)];
        if (c.r != c.g || c.g != c.b) {
            return false;
        }
    }
    return true;
}

int EncodeUnderJump(jpeg_compress_struct* c, JpegError* err, JpegEncodeState* s) {
    if (setjmp(err->jump)) {
        // On a jump this returns the fetch callback's failure if one was stored, otherwise
        // kWriteError.
        return s->rc < 0 ? s->rc : kWriteError;
    }
    const ImageInfo& img = *s->img;
    jpeg_create_compress(c);
    jpeg_mem_dest(c, s->buffer, s->size);
    // Palette images whose entries are all grey are written as one component. Other palette images
    // and 24-bit images are written as BGR.
    const bool grey = img.bits <= 8 && AllGrey(img);
    c->image_width = JDIMENSION(img.width);
    c->image_height = JDIMENSION(img.height);
    c->input_components = grey ? 1 : 3;
    c->in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // 32-bit rows go in as BGRX, with the fourth byte ignored.
    if (img.bits == 32) {
        c->input_components = 4;
        c->in_color_space = JCS_EXT_BGRX;
    }
    // Must follow the colour space and component count, which jpeg_set_defaults reads. Quality and
    // density must come after it, since it resets them.
    jpeg_set_defaults(c);
    jpeg_set_quality(c, std::clamp(s->quality, 1, 100), TRUE);
    // Density is written in dots per inch only when both resolutions are positive; otherwise
    // libjpeg's defaults stand.
    if (img.dpiX > 0 && img.dpiY > 0) {
        c->density_unit = 1;
        c->X_density = UINT16(std::min(img.dpiX, 65535));
        c->Y_density = UINT16(std::min(img.dpiY, 65535));
    }
    jpeg_start_compress(c, TRUE);
    while (c->next_scanline < c->image_height) {
        const int y = int(c->next_scanline);
        s->rc = (*s->fetch)(s->row->data(), y);
        if (s->rc < 0) {
            return s->rc;
        }
        JSAMPROW line = s->row->data();
        // Palette rows are expanded pixel by pixel through the palette into line; 24- and 32-bit
        // rows go to libjpeg as fetched.
        if (img.bits <= 8) {
            uint8_t* out = s->line->data();
            for (int x = 0; x < img.width; ++x) {
                const Color& col = img.palette[size_t(PixelIndex(s->row->data(), x, img.bits))];
                if (grey) {
                    out[x] = col.r;
                } else {
                    out[3 * x] = col.b;
                    out[3 * x + 1] = col.g;
                    out[3 * x + 2] = col.r;
                }
            }
            line = out;
        }
        jpeg_write_scanlines(c, &line, 1);
    }
    jpeg_finish_compress(c);
    return kOk;
}

}  // namespace

bool JpegSignature(const uint8_t* p) {
    // Checks the start-of-image marker plus the 0xff that begins the next marker.
    return p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}

int DecodeJpeg(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit) {
    if (file.size() < 4) {
        return kShortHeader;
    }
    if (!JpegSignature(file.data())) {
        return kBadData;
    }
    jpeg_decompress_struct c{};
    JpegError err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegMessage;
    std::vector<uint8_t> line, packed;
    JpegDecodeState s{&header, &emit, &line, &packed, kOk};
    int rc = DecodeUnderJump(&c, &err, file, &s);
    // Destroy runs whether DecodeUnderJump returned normally or through a jump.
    jpeg_destroy_decompress(&c);
    return rc;
}

int EncodeJpeg(const ImageInfo& img, const RowFetchFn& fetch, int quality, const WriteFn& write) {
    // 65500 is libjpeg's largest allowed dimension. Non-positive sizes are bad data; larger ones
    // are unsupported.
    if (img.width <= 0 || img.height <= 0 || img.width > 65500 || img.height > 65500) {
        return img.width <= 0 || img.height <= 0 ? kBadData : kUnsupported;
    }
    if (img.bits != 1 && img.bits != 4 && img.bits != 8 && img.bits != 24 && img.bits != 32) {
        return kUnsupported;
    }
    jpeg_compress_struct c{};
    JpegError err{};
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegMessage;
    // row receives each fetched row. line holds up to 3 bytes per pixel for palette expansion.
    std::vector<uint8_t> row(img.RowBytes(), 0), line(size_t(img.width) * 3, 0);
    // jpeg_mem_dest allocates and grows this buffer with malloc. The whole file stays in memory,
    // is written only on success, and is released with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegEncodeState s{&img, &fetch, quality, &row, &line, &buffer, &size, kOk};
    int rc = EncodeUnderJump(&c, &err, &s);
    jpeg_destroy_compress(&c);
    if (rc == kOk && !write(buffer, size)) {
        rc = kWriteError;
    }
    free(buffer);
    return rc;
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

// Files are written at the library's fixed quality.
int EncodeJpegFixed(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write) {
    // Adapts EncodeJpeg to the three-argument encoder signature the registration expects.
    return EncodeJpeg(info, fetch, kQuality, write);
}

const RegisterStandardFormat<JpegSignature, DecodeJpeg, EncodeJpegFixed> kJpeg("jpg", IMGTYPE_JPG);

}  // namespace
