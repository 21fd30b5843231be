// Photoshop files (PSD, version 1): a 26-byte big-endian header, empty colour mode data,
// image resources (the resolution, resource 1005), an empty
// layer section and the merged image, every row of every channel coded with PackBits
// after a table of the coded row lengths. 1-bit images are stored in bitmap mode (a set
// bit black), all others as RGB (palette images through their palette): ImageMagick's
// reader refuses indexed-colour files, every reader takes RGB.
#include <algorithm>
#include <vector>

#include "imaging/codecs/BilevelRows.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/PackBits.h"

namespace imgkit::codec {
namespace {

constexpr int kMaxPsdSide = 30000;  // the largest PSD (larger sheets need the PSB variant)
constexpr uint16_t kBitmapMode = 0;
constexpr uint16_t kRgbMode = 3;
constexpr uint16_t kResolutionInfo = 1005;

int PlanPsd(ImageInfo& info, int) {
    return PlanImage(info, false, kMaxPsdSide);
}

// Resource 1005: horizontal and vertical resolution as 16.16 fixed point, in pixels per
// inch, sizes shown in inches.
void AppendResolution(ByteBuilder& out, int dpi) {
    out.Text("8BIM").Be16(kResolutionInfo).Be16(0).Be32(16);
    for (int axis = 0; axis < 2; ++axis) {
        out.Be32(uint32_t(dpi) << 16).Be16(1).Be16(1);
    }
}

int EncodePsd(const ImageInfo& info, const ImageInfo& plan, const RowFetchFn& fetch,
              const WriteFn& write) {
    int rc = kOk;
    const int channels = info.bits == 1 ? 1 : 3;
    const size_t lineBytes = info.bits == 1 ? size_t(info.width + 7) / 8 : size_t(info.width);
    // Channels are stored one after the other: each keeps its coded rows until the end.
    std::vector<std::vector<uint8_t>> coded(static_cast<size_t>(channels));
    std::vector<uint16_t> lengths(size_t(channels) * size_t(info.height));
    std::vector<uint8_t> row(info.RowBytes(), 0);
    std::vector<uint8_t> line(lineBytes, 0);
    BilevelRows ink(info, fetch);
    try {
        for (int y = 0; y < info.height; ++y) {
            if (info.bits == 1) {
                rc = ink.Next();
            } else {
                rc = fetch(row.data(), y);
            }
            if (rc < 0) {
                return rc;
            }
            for (int c = 0; c < channels; ++c) {
                if (info.bits == 1) {
                    std::copy(ink.Row(), ink.Row() + lineBytes, line.begin());
                } else {
                    for (int x = 0; x < info.width; ++x) {
                        const Color p = PixelColour(info, row.data(), x);
                        line[size_t(x)] = c == 0 ? p.r : c == 1 ? p.g : p.b;
                    }
                }
                std::vector<uint8_t>& out = coded[size_t(c)];
                const size_t before = out.size();
                PackBitsAppend(line.data(), line.size(), out);
                lengths[size_t(c) * size_t(info.height) + size_t(y)] =
                    uint16_t(out.size() - before);
            }
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    ByteBuilder head;
    head.Text("8BPS").Be16(1).Zeros(6).Be16(uint32_t(channels));
    head.Be32(uint32_t(info.height)).Be32(uint32_t(info.width));
    head.Be16(info.bits == 1 ? 1 : 8).Be16(info.bits == 1 ? kBitmapMode : kRgbMode);
    head.Be32(0);  // no colour mode data
    ByteBuilder resources;
    AppendResolution(resources, plan.dpiX);
    head.Be32(uint32_t(resources.Size())).Bytes(resources.Data(), resources.Size());
    head.Be32(0);  // no layers
    head.Be16(1);  // PackBits
    for (uint16_t n : lengths) {
        head.Be16(n);
    }
    if (!write(head.Data(), head.Size())) {
        return kWriteError;
    }
    for (const std::vector<uint8_t>& c : coded) {
        if (!write(c.data(), c.size())) {
            return kWriteError;
        }
    }
    return kOk;
}

const RegisterPlannedWriter<EncodePsd, PlanPsd> kPsdWriter("psd", IMGTYPE_PSD);

}  // namespace
}  // namespace imgkit::codec
