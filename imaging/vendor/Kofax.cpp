// Kofax fax images: a small header and T.6 coded rows from offset 512.
#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

// Accepts a file only when its first three bytes are '.', 'K' and 'F'.
int kofax_test(const uint8_t* first, ImgKitFile*) {
    return first[0] == '.' && first[1] == 'K' && first[2] == 'F';
}

int kofax_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
               ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t h[22];
    if (!ReadAt(file, start, h, sizeof h)) {
        return IMGERR_HEADER;
    }
    // The field at 12 holds the width in bytes, so it is multiplied by 8 for pixels: a stored 216
    // gives a width of 1728.
    const int64_t width = int64_t{LeI16(h + 12)} * 8;
    const int height = LeI16(h + 14);
    // The coded rows always begin 512 bytes after the start, with no resolution (0, 0) and least
    // significant bit first.
    return ReadFaxImage(file, start + 512, width, height, 0, 0, IMGK_FAX_T6, IMGK_FAX_LSB_FIRST,
                        rowSink, context, headerSink);
}

const ImgKitRegisterFormat kKofaxFormat({.ext = "kfx", .test = kofax_test, .read = kofax_read});

}  // namespace
}  // namespace imgkit::vendor
