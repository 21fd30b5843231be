/*
 * Connects libtiff to the library's file abstraction. The client procedures below turn libtiff's
 * reads, writes, seeks and size queries into imgk_ calls on the Handle's file. Every position is
 * shifted by handle->base, so a TIFF embedded anywhere in a file looks to libtiff like a file
 * starting at offset 0. Tiff opens through these procedures with one allocation capped at the
 * state's bitmap limit and with messages silenced, and it closes on destruction or on Close. Dpi
 * reduces a resolution tag to whole dots per inch.
 */
#include "imaging/codecs/TiffIo.h"

#include <cmath>

#include "imaging/ImgKitState.h"

namespace imgkit::tiff {

namespace {

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
    auto* handle = static_cast<Handle*>(h);
    const int64_t r = imgk_read(handle->file, buf, n);
    return r < 0 ? -1 : static_cast<tmsize_t>(r);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
    auto* handle = static_cast<Handle*>(h);
    const int64_t r = imgk_write(handle->file, buf, n);
    return r < 0 ? -1 : static_cast<tmsize_t>(r);
}

// Only an absolute offset is shifted by base; relative and end seeks are passed on unchanged. Any
// result before base is refused. Example: with base 100, SEEK_SET 20 moves the file to 120 and
// reports 20 to libtiff.
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* handle = static_cast<Handle*>(h);
    const auto offset = static_cast<int64_t>(off);
    int64_t r = -1;
    if (whence == SEEK_SET) {
        if (offset < 0) {
            return static_cast<toff_t>(-1);
        }
        r = imgk_seek(handle->file, handle->base + offset, 0);
    } else if (whence == SEEK_CUR) {
        r = imgk_seek(handle->file, offset, 1);
    } else {
        r = imgk_seek(handle->file, offset, 2);
    }
    if (r < handle->base) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(r - handle->base);
}

// The file is not closed here; it stays with whoever passed it in the Handle.
int CloseProc(thandle_t) {
    return 0;
}

// Counts only the bytes from base on, so a file shorter than base reports 0.
toff_t SizeProc(thandle_t h) {
    auto* handle = static_cast<Handle*>(h);
    const int64_t len = imgk_file_length(handle->file);
    return len < handle->base ? 0 : static_cast<toff_t>(len - handle->base);
}

// Returning 0 tells libtiff the file cannot be mapped, so every read goes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// Messages of libtiff stay quiet: the result codes tell the caller what failed.
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

Tiff::Tiff(Handle* handle, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) {
        return;
    }
    // Caps any single libtiff allocation at the same limit the library applies to bitmaps.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(State().maxBitmapBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    tif_ = TIFFClientOpenExt("imgkit", mode, handle, ReadProc, WriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
}

Tiff::~Tiff() {
    Close();
}

void Tiff::Close() {
    if (tif_) {
        TIFFClose(tif_);
        tif_ = nullptr;
    }
}

int Dpi(TIFF* tif, ttag_t tag) {
    float res = 0;
    // !(res > 0) also rejects NaN; a value above 1e6 is treated as absent.
    if (!TIFFGetField(tif, tag, &res) || !(res > 0) || res > 1e6f) {
        return 0;
    }
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    double dpi = res;
    // A resolution per centimetre is converted to inches: 118.11 px/cm times 2.54 gives 300 dpi.
    // Any unit other than inch or centimetre gives 0.
    if (unit == RESUNIT_CENTIMETER) {
        dpi = res * 2.54;
    } else if (unit != RESUNIT_INCH) {
        return 0;
    }
    return static_cast<int>(std::lround(dpi));
}

}  // namespace imgkit::tiff
