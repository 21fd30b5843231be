// Macintosh PICT files, version 2 with the extended header: 512 unused bytes, the picture
// frame, the header opcode with the image's resolution and its size in pixels, a clip
// region, one pixel opcode and the end opcode. The frame is given in pixels, as raster
// readers take the frame for the picture's pixel size; the resolution stands in the
// extended header (and in a PixMap's own fields).
// 1-, 4- and 8-bit images go as an indexed PixMap with their colour table (PackBitsRect),
// 24-bit images as a direct PixMap (DirectBitsRect, each row red, green, blue planes). Rows of 8 or
// more bytes are coded with PackBits after their coded length. Coordinates are 16-bit and a row
// holds less than 16384 bytes, which bounds the sizes a PICT file can hold.
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/PackBits.h"

namespace imgkit::codec {
namespace {

constexpr int kMaxCoordinate = 32767;
constexpr size_t kMaxRowBytes = 0x3FFE;
constexpr size_t kPreambleBytes = 512;
constexpr uint16_t kVersionOp = 0x0011;
constexpr uint16_t kHeaderOp = 0x0C00;
constexpr uint16_t kDefHilite = 0x001E;
constexpr uint16_t kClip = 0x0001;
constexpr uint16_t kPackBitsRect = 0x0098;
constexpr uint16_t kDirectBitsRect = 0x009A;
constexpr uint16_t kEndPic = 0x00FF;
constexpr uint16_t kPixMapFlag = 0x8000;

// Bytes of one stored row (always even).
size_t StoredRowBytes(const ImageInfo& info) {
    return WordRowBytes(info.width, info.bits == 24 ? 32 : size_t(info.bits));
}

int PlanPict(ImageInfo& info, int) {
    const int rc = PlanImage(info, false, kMaxCoordinate);
    return rc == kOk && StoredRowBytes(info) > kMaxRowBytes ? kUnsupported : rc;
}

// A rectangle as QuickDraw stores it: top, left, bottom, right.
void AppendRect(ByteBuilder& out, int width, int height) {
    out.Be16(0).Be16(0).Be16(uint32_t(height)).Be16(uint32_t(width));
}

// The part of a PixMap after rowBytes and bounds.
void AppendPixMapFields(ByteBuilder& out, uint16_t packType, int dpi, uint16_t pixelType,
                        uint16_t pixelSize, uint16_t cmpCount, uint16_t cmpSize) {
    out.Be16(0).Be16(packType).Be32(0).Be32(uint32_t(dpi) << 16).Be32(uint32_t(dpi) << 16);
    out.Be16(pixelType).Be16(pixelSize).Be16(cmpCount).Be16(cmpSize);
    out.Be32(0).Be32(0).Be32(0);
}

// One stored row: raw below 8 bytes, else its PackBits length (a byte up to 250, else a
// word) and the coded bytes.
void AppendRow(const std::vector<uint8_t>& row, size_t rowBytes, std::vector<uint8_t>& out) {
    if (rowBytes < 8) {
        out.insert(out.end(), row.begin(), row.begin() + long(rowBytes));
        return;
    }
    std::vector<uint8_t> coded;
    PackBitsAppend(row.data(), row.size(), coded);
    if (rowBytes > 250) {
        out.push_back(uint8_t(coded.size() >> 8));
    }
    out.push_back(uint8_t(coded.size()));
    out.insert(out.end(), coded.begin(), coded.end());
}

int EncodePict(const ImageInfo& info, const ImageInfo& plan, const RowFetchFn& fetch,
               const WriteFn& write) {
    int rc = kOk;
    const int dpi = plan.dpiX;
    const int frameW = info.width;
    const int frameH = info.height;
    const size_t rowBytes = StoredRowBytes(info);

    ByteBuilder head;
    head.Zeros(kPreambleBytes).Be16(0);
    AppendRect(head, frameW, frameH);
    head.Be16(kVersionOp).Be16(0x02FF);
    head.Be16(kHeaderOp).Be16(0xFFFE).Be16(0).Be32(uint32_t(dpi) << 16).Be32(uint32_t(dpi) << 16);
    AppendRect(head, info.width, info.height);
    head.Be32(0);
    head.Be16(kDefHilite);
    head.Be16(kClip).Be16(10);
    AppendRect(head, frameW, frameH);
    if (info.bits == 24) {
        head.Be16(kDirectBitsRect).Be32(0xFF).Be16(uint32_t(rowBytes | kPixMapFlag));
        AppendRect(head, info.width, info.height);
        AppendPixMapFields(head, 4, dpi, 16, 32, 3, 8);
    } else {
        head.Be16(kPackBitsRect).Be16(uint32_t(rowBytes | kPixMapFlag));
        AppendRect(head, info.width, info.height);
        AppendPixMapFields(head, 0, dpi, 0, uint16_t(info.bits), 1, uint16_t(info.bits));
        const int colors = 1 << info.bits;
        head.Be32(0).Be16(0).Be16(uint32_t(colors - 1));
        for (int i = 0; i < colors; ++i) {
            const Color& c = info.palette[size_t(i)];
            head.Be16(uint32_t(i)).Be16(c.r * 257u).Be16(c.g * 257u).Be16(c.b * 257u);
        }
    }
    AppendRect(head, info.width, info.height);
    AppendRect(head, frameW, frameH);
    head.Be16(0);  // source copy
    if (!write(head.Data(), head.Size())) {
        return kWriteError;
    }

    std::vector<uint8_t> source(info.RowBytes(), 0);
    // Direct rows are coded as their red, green and blue planes.
    std::vector<uint8_t> row(info.bits == 24 ? size_t(info.width) * 3 : rowBytes, 0);
    std::vector<uint8_t> out;
    uint64_t written = head.Size() - kPreambleBytes;
    for (int y = 0; y < info.height; ++y) {
        rc = fetch(source.data(), y);
        if (rc < 0) {
            return rc;
        }
        if (info.bits == 24) {
            const size_t w = size_t(info.width);
            for (size_t x = 0; x < w; ++x) {
                row[x] = source[3 * x + 2];
                row[w + x] = source[3 * x + 1];
                row[2 * w + x] = source[3 * x];
            }
        } else {
            std::copy(source.begin(), source.begin() + long(rowBytes), row.begin());
        }
        AppendRow(row, rowBytes, out);
        if (out.size() >= 65536 || y + 1 == info.height) {
            if (!write(out.data(), out.size())) {
                return kWriteError;
            }
            written += out.size();
            out.clear();
        }
    }
    ByteBuilder tail;
    if (written % 2) {
        tail.U8(0);
    }
    tail.Be16(kEndPic);
    return write(tail.Data(), tail.Size()) ? kOk : kWriteError;
}

const RegisterPlannedWriter<EncodePict, PlanPict> kPictWriter("pct", IMGTYPE_PCT);

}  // namespace
}  // namespace imgkit::codec
