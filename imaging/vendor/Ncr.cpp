// NCR images: a 14-byte header, a directory of 6-byte entries, a 74-byte image record
// with TIFF-like fields, then T.6 coded rows.
#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

constexpr int kRecordBytes = 74;

int ncr_test(const uint8_t* first, ImgKitFile*) {
    return (first[0] == 'N' && first[1] == 'N') || (first[0] == 'n' && first[1] == 'n');
}

// Reads the image record of the NCR data at start; false when it is not all there.
bool ReadRecord(ImgKitFile* file, int64_t start, uint8_t* record, int64_t* dataPos) {
    uint8_t h[14];
    if (!ReadAt(file, start, h, sizeof h)) {
        return false;
    }
    const int entries = LeI16(h + 12);
    if (entries < 0) {
        return false;
    }
    const int64_t recordPos = start + 14 + int64_t{entries} * 6;
    if (!ReadAt(file, recordPos, record, kRecordBytes)) {
        return false;
    }
    *dataPos = recordPos + kRecordBytes;
    return true;
}

int ncr_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
             ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t r[kRecordBytes];
    int64_t dataPos = 0;
    if (!ReadRecord(file, start, r, &dataPos)) {
        return IMGERR_HEADER;
    }
    if (LeI16(r) != 4) {
        return IMGERR_UNSUPPORTED;  // only T.6 coded images are read
    }
    const int width = LeI16(r + 46);
    const int height = LeI16(r + 50);
    const int bitOrder = LeI16(r + 58) == 2 ? IMGK_FAX_LSB_FIRST : IMGK_FAX_MSB_FIRST;
    const int dpi = LeI16(r + 68);
    return ReadFaxImage(file, dataPos, width, height, dpi, dpi, IMGK_FAX_T6, bitOrder, rowSink,
                        context, headerSink);
}

int ncr_orientation(ImgKitFile* file) {
    uint8_t r[kRecordBytes];
    int64_t dataPos = 0;
    if (!ReadRecord(file, 0, r, &dataPos)) {
        return IMGERR_READ;
    }
    const int o = LeI16(r + 52);
    switch (o) {
        case 1:
            return 0;
        case 3:
            return 180;
        case 6:
            return 90;
        case 8:
            return 270;
        default:
            return o;
    }
}

const ImgKitRegisterFormat kNcrFormat(
    {.ext = "ncr", .test = ncr_test, .read = ncr_read, .orientation = ncr_orientation});

}  // namespace
}  // namespace imgkit::vendor
