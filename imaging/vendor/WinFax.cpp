// WinFax fax files: width and height after a short signature, T.4 coded rows from 128.
#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

int winfax_test(const uint8_t* first, ImgKitFile*) {
    return first[0] == 0x0B && first[1] == 0x23 && first[3] == 0xC0 && first[4] == 0x06;
}

int winfax_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
                ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t h[4];
    if (!ReadAt(file, start + 3, h, sizeof h)) {
        return IMGERR_HEADER;
    }
    const int width = LeI16(h);
    const int height = LeI16(h + 2);
    return ReadFaxImage(file, start + 128, width, height, 200, 200, IMGK_FAX_T4_1D,
                        IMGK_FAX_LSB_FIRST, rowSink, context, headerSink);
}

const ImgKitRegisterFormat kWinFaxFormat({.ext = "fxs", .test = winfax_test, .read = winfax_read});

}  // namespace
}  // namespace imgkit::vendor
