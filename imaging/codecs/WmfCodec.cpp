// Windows metafiles (WMF) holding one bitmap: the placeable header (the picture's frame in
// pixels and its resolution as units per inch), the metafile header, the window origin and
// extent, one StretchDIB record with the image as a device-independent bitmap (1, 4, 8 or
// 24 bits with its palette, rows bottom first as in a BMP file, so the picture plays back
// upright), and the end record. Coordinates are 16-bit: the sides are at most 32767 pixels.
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int kMaxCoordinate = 32767;
constexpr size_t kBmpFileHeader = 14;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kStretchDib = 0x0F43;
constexpr uint32_t kSrcCopy = 0x00CC0020;

int PlanWmf(ImageInfo& info, int) {
    return PlanImage(info, false, kMaxCoordinate);
}

// A record of two 16-bit parameters (y first, as the metafile stores them).
void AppendPointRecord(ByteBuilder& out, uint16_t function, int x, int y) {
    out.Le32(5).Le16(function).Le16(uint32_t(y)).Le16(uint32_t(x));
}

int EncodeWmf(const ImageInfo& info, const ImageInfo& plan, const RowFetchFn& fetch,
              const WriteFn& write) {
    int rc = kOk;
    // The bitmap as a BMP file, of which the record takes everything after the file header.
    std::vector<uint8_t> bmp;
    try {
        rc = EncodeBmp(info, fetch, false, [&bmp](const void* data, size_t n) {
            const auto* p = static_cast<const uint8_t*>(data);
            bmp.insert(bmp.end(), p, p + n);
            return true;
        });
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (rc < 0) {
        return rc;
    }
    const uint64_t dibBytes = bmp.size() - kBmpFileHeader;
    const uint64_t recordWords = 14 + (dibBytes + 1) / 2;
    const uint64_t fileWords = 9 + 5 + 5 + recordWords + 3;
    if (fileWords > 0xFFFFFFFFu) {
        return kUnsupported;
    }

    ByteBuilder head;
    head.Le32(kPlaceableKey).Le16(0);
    head.Le16(0).Le16(0).Le16(uint32_t(info.width)).Le16(uint32_t(info.height));
    head.Le16(uint32_t(plan.dpiX)).Le32(0);
    uint16_t checksum = 0;
    for (size_t i = 0; i < head.Size(); i += 2) {
        checksum ^= uint16_t(head.Data()[i] | (head.Data()[i + 1] << 8));
    }
    head.Le16(checksum);
    head.Le16(1).Le16(9).Le16(0x0300).Le32(uint32_t(fileWords)).Le16(0);
    head.Le32(uint32_t(recordWords)).Le16(0);
    AppendPointRecord(head, kSetWindowOrg, 0, 0);
    AppendPointRecord(head, kSetWindowExt, info.width, info.height);
    head.Le32(uint32_t(recordWords)).Le16(kStretchDib).Le32(kSrcCopy).Le16(0);
    head.Le16(uint32_t(info.height)).Le16(uint32_t(info.width)).Le16(0).Le16(0);
    head.Le16(uint32_t(info.height)).Le16(uint32_t(info.width)).Le16(0).Le16(0);
    ByteBuilder tail;
    if (dibBytes % 2) {
        tail.U8(0);
    }
    tail.Le32(3).Le16(0);
    if (!write(head.Data(), head.Size()) || !write(bmp.data() + kBmpFileHeader, size_t(dibBytes)) ||
        !write(tail.Data(), tail.Size())) {
        return kWriteError;
    }
    return kOk;
}

const RegisterPlannedWriter<EncodeWmf, PlanWmf> kWmfWriter("wmf", IMGTYPE_WMF);

}  // namespace
}  // namespace imgkit::codec
