// Sun raster files: a 32-byte big-endian header, an optional colour map of red, green and
// blue planes, then the rows, each padded to 16 bits. The rows are stored as they are (type
// 1), the form every reader of the format takes (ImageMagick's reader, for one, refuses the
// run-length coded type 2). 1-bit images are stored without a colour map, a set bit black;
// 4- and 8-bit images as 8-bit indexes with their colour map; 24-bit images as blue,
// green, red. The format records no resolution.
#include <vector>

#include "imaging/codecs/BilevelRows.h"
#include "imaging/codecs/CodecEntryPoints.h"

namespace imgkit::codec {
namespace {

constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kStandard = 1;
constexpr uint32_t kEqualRgbMap = 1;

// Bytes of one stored row: 4-bit images are stored as 8-bit indexes; rows end on 16 bits.
size_t StoredRowBytes(const ImageInfo& info) {
    return WordRowBytes(info.width, info.bits == 4 ? 8 : size_t(info.bits));
}

int PlanSun(ImageInfo& info, int) {
    int rc = PlanImage(info, false, kMaxSide);
    // The header's data length is 32-bit.
    if (rc == kOk && uint64_t(StoredRowBytes(info)) * uint64_t(info.height) > 0xFFFFFFFFu) {
        rc = kUnsupported;
    }
    info.dpiX = info.dpiY = 0;
    return rc;
}

int EncodeSun(const ImageInfo& info, const ImageInfo&, const RowFetchFn& fetch,
              const WriteFn& write) {
    int rc = kOk;
    const int depth = info.bits == 4 ? 8 : info.bits;
    const size_t fileRow = StoredRowBytes(info);
    const uint64_t dataBytes = uint64_t(fileRow) * uint64_t(info.height);
    const int colors = depth == 8 ? (1 << info.bits) : 0;
    ByteBuilder head;
    head.Be32(kMagic).Be32(uint32_t(info.width)).Be32(uint32_t(info.height)).Be32(uint32_t(depth));
    head.Be32(uint32_t(dataBytes)).Be32(kStandard);
    head.Be32(colors ? kEqualRgbMap : 0).Be32(uint32_t(3 * colors));
    for (int plane = 0; plane < 3; ++plane) {
        for (int i = 0; i < colors; ++i) {
            const Color& c = info.palette[size_t(i)];
            head.U8(plane == 0 ? c.r : plane == 1 ? c.g : c.b);
        }
    }
    if (!write(head.Data(), head.Size())) {
        return kWriteError;
    }
    std::vector<uint8_t> row(fileRow, 0);
    std::vector<uint8_t> source(info.RowBytes(), 0);
    BilevelRows ink(info, fetch);
    for (int y = 0; y < info.height; ++y) {
        if (info.bits == 1) {
            rc = ink.Next();
            std::copy(ink.Row(), ink.Row() + ink.Bytes(), row.begin());
        } else if (info.bits == 4) {
            rc = fetch(source.data(), y);
            for (int x = 0; x < info.width; ++x) {
                row[size_t(x)] = uint8_t(PixelIndex(source.data(), x, 4));
            }
        } else {
            rc = fetch(source.data(), y);
            std::copy(source.begin(), source.begin() + long(size_t(info.width) * size_t(depth / 8)),
                      row.begin());
        }
        if (rc < 0) {
            return rc;
        }
        if (!write(row.data(), row.size())) {
            return kWriteError;
        }
    }
    return kOk;
}

const RegisterPlannedWriter<EncodeSun, PlanSun> kSunWriter("ras", IMGTYPE_RAS);

}  // namespace
}  // namespace imgkit::codec
