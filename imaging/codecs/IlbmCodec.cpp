// IFF ILBM files: a FORM of BMHD (size, planes, ByteRun1 compression), CMAP (the palette
// of 1-, 4- and 8-bit images), DPI (the resolution) and BODY chunks. BODY holds each row
// as one line per bit plane, lowest plane first, each line padded to 16 bits and coded
// with ByteRun1 (PackBits). 24-bit images are stored as 24 planes, red, green, blue, low
// bits first, without CMAP.
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/PackBits.h"

namespace imgkit::codec {
namespace {

constexpr int kMaxSide16 = 65535;
constexpr int kMaxPageSide = 32767;

void AppendChunk(ByteBuilder& out, const char* id, const std::vector<uint8_t>& body) {
    out.Text(id).Be32(uint32_t(body.size())).Bytes(body.data(), body.size());
    if (body.size() % 2) {
        out.U8(0);
    }
}

int PlanIlbm(ImageInfo& info, int) {
    return PlanImage(info, false, kMaxSide16);
}

// The value of pixel x of a row in plane p.
inline int PlaneBit(const uint8_t* row, int x, int bits, int p) {
    if (bits == 24) {
        // Planes 0-7 red, 8-15 green, 16-23 blue; the row holds blue, green, red.
        return (row[size_t(x) * 3 + size_t(2 - p / 8)] >> (p % 8)) & 1;
    }
    return (PixelIndex(row, x, bits) >> p) & 1;
}

int EncodeIlbm(const ImageInfo& info, const ImageInfo&, const RowFetchFn& fetch,
               const WriteFn& write) {
    int rc = kOk;
    const int planes = info.bits;
    const size_t lineBytes = WordRowBytes(info.width, 1);
    std::vector<uint8_t> body;
    std::vector<uint8_t> row(info.RowBytes(), 0);
    std::vector<uint8_t> line(lineBytes, 0);
    try {
        for (int y = 0; y < info.height; ++y) {
            rc = fetch(row.data(), y);
            if (rc < 0) {
                return rc;
            }
            for (int p = 0; p < planes; ++p) {
                if (planes == 1) {
                    std::copy(row.begin(), row.begin() + long(lineBytes), line.begin());
                } else {
                    std::fill(line.begin(), line.end(), 0);
                    for (int x = 0; x < info.width; ++x) {
                        line[size_t(x) / 8] |=
                            uint8_t(PlaneBit(row.data(), x, info.bits, p) << (7 - x % 8));
                    }
                }
                PackBitsAppend(line.data(), line.size(), body);
            }
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    ByteBuilder bmhd;
    bmhd.Be16(uint32_t(info.width)).Be16(uint32_t(info.height)).Be16(0).Be16(0);
    bmhd.U8(uint32_t(planes)).U8(0).U8(1).U8(0).Be16(0).U8(1).U8(1);
    bmhd.Be16(uint32_t(std::min(info.width, kMaxPageSide)));
    bmhd.Be16(uint32_t(std::min(info.height, kMaxPageSide)));
    ByteBuilder form;
    form.Text("ILBM");
    AppendChunk(form, "BMHD", bmhd.Buffer());
    if (info.bits <= 8) {
        ByteBuilder cmap;
        for (int i = 0; i < (1 << info.bits); ++i) {
            const Color& c = info.palette[size_t(i)];
            cmap.U8(c.r).U8(c.g).U8(c.b);
        }
        AppendChunk(form, "CMAP", cmap.Buffer());
    }
    if (info.dpiX > 0 && info.dpiY > 0) {
        ByteBuilder dpi;
        dpi.Be16(uint32_t(std::min(info.dpiX, kMaxSide16)));
        dpi.Be16(uint32_t(std::min(info.dpiY, kMaxSide16)));
        AppendChunk(form, "DPI ", dpi.Buffer());
    }
    const uint64_t formSize = form.Size() + 8 + body.size() + body.size() % 2;
    if (formSize > 0xFFFFFFFFu) {
        return kUnsupported;
    }
    ByteBuilder head;
    head.Text("FORM").Be32(uint32_t(formSize));
    form.Text("BODY").Be32(uint32_t(body.size()));
    const uint8_t pad = 0;
    if (!write(head.Data(), head.Size()) || !write(form.Data(), form.Size()) ||
        !write(body.data(), body.size()) || (body.size() % 2 && !write(&pad, 1))) {
        return kWriteError;
    }
    return kOk;
}

const RegisterPlannedWriter<EncodeIlbm, PlanIlbm> kIlbmWriter("iff", IMGTYPE_IFF);

}  // namespace
}  // namespace imgkit::codec
