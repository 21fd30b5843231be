// MacPaint files: a 512-byte header (version 0: the default patterns) and a fixed sheet
// of 576 x 720 pixels at 72 dpi, each row of 72 bytes coded on its own with PackBits, a
// set bit black. A larger image keeps its top-left 576 x 720 pixels; a smaller one is
// placed at the top left of a white sheet.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/BilevelRows.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/PackBits.h"

namespace imgkit::codec {
namespace {

constexpr int kSheetWidth = 576;
constexpr int kSheetHeight = 720;
constexpr size_t kSheetRowBytes = kSheetWidth / 8;
constexpr size_t kHeaderBytes = 512;

int PlanMacPaint(ImageInfo& info, int) {
    const int rc = PlanImage(info, true, kMaxSide);
    info.width = kSheetWidth;
    info.height = kSheetHeight;
    info.dpiX = info.dpiY = 0;
    return rc;
}

int EncodeMacPaint(const ImageInfo& info, const ImageInfo&, const RowFetchFn& fetch,
                   const WriteFn& write) {
    int rc = kOk;
    const uint8_t header[kHeaderBytes] = {};
    if (!write(header, sizeof header)) {
        return kWriteError;
    }
    BilevelRows rows(info, fetch);
    const size_t used = std::min(rows.Bytes(), kSheetRowBytes);
    uint8_t sheetRow[kSheetRowBytes];
    std::vector<uint8_t> coded;
    coded.reserve(PackBitsBound(kSheetRowBytes) * 16);
    for (int y = 0; y < kSheetHeight; ++y) {
        std::memset(sheetRow, 0, sizeof sheetRow);
        if (y < info.height) {
            rc = rows.Next();
            if (rc < 0) {
                return rc;
            }
            std::memcpy(sheetRow, rows.Row(), used);
        }
        PackBitsAppend(sheetRow, sizeof sheetRow, coded);
        if ((y + 1) % 16 == 0 || y + 1 == kSheetHeight) {
            if (!write(coded.data(), coded.size())) {
                return kWriteError;
            }
            coded.clear();
        }
    }
    return kOk;
}

const RegisterPlannedWriter<EncodeMacPaint, PlanMacPaint> kMacPaintWriter("mac", IMGTYPE_MAC);

}  // namespace
}  // namespace imgkit::codec
