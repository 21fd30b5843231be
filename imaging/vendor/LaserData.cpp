// LaserData fax images: a 512-byte header and T.4 or T.6 coded rows.
#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

int laserdata_test(const uint8_t* first, ImgKitFile*) {
    // Two marker bytes, both 0xDC, identify the format.
    return first[0] == 0xDC && first[1] == 0xDC;
}

int laserdata_read(uint32_t first, ImgKitRowSink rowSink, void* context,
                   ImgKitHeaderSink headerSink, ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    // The whole 512-byte header must be readable even though only bytes 6 to 13 are used, so a
    // shorter file fails with IMGERR_HEADER.
    uint8_t h[512];
    if (!ReadAt(file, start, h, sizeof h)) {
        return IMGERR_HEADER;
    }
    const int height = LeI16(h + 6);
    const int width = LeI16(h + 8);
    // A mode byte of 2 selects the one-dimensional T.4 decoder; every other value is read as T.6.
    const int mode = h[12] == 2 ? IMGK_FAX_T4_1D : IMGK_FAX_T6;
    // Bit-order bytes 0 and 2 mean least significant bit first; any other value, such as 1, means
    // most significant bit first.
    const int bitOrder = (h[13] == 0 || h[13] == 2) ? IMGK_FAX_LSB_FIRST : IMGK_FAX_MSB_FIRST;
    // Zero or oversized widths and heights are turned away by ReadFaxImage before any row is
    // decoded.
    return ReadFaxImage(file, start + 512, width, height, 0, 0, mode, bitOrder, rowSink, context,
                        headerSink);
}

const ImgKitRegisterFormat kLaserDataFormat({.ext = "lsd",
                                             .test = laserdata_test,
                                             .read = laserdata_read});

}  // namespace
}  // namespace imgkit::vendor
