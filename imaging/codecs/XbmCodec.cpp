// X11 bitmaps (XBM): C source text defining the width, the height and the bits, each
// byte holding eight pixels with the leftmost in its least significant bit, a set bit
// black, rows padded to whole bytes. The format records no resolution.
#include <cstdio>
#include <string>

#include "imaging/codecs/BilevelRows.h"
#include "imaging/codecs/CodecEntryPoints.h"

namespace imgkit::codec {
namespace {

constexpr int kBytesPerLine = 12;

uint8_t Reversed(uint8_t b) {
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

int PlanXbm(ImageInfo& info, int) {
    const int rc = PlanImage(info, true, kMaxSide);
    info.dpiX = info.dpiY = 0;
    return rc;
}

int EncodeXbm(const ImageInfo& info, const ImageInfo&, const RowFetchFn& fetch,
              const WriteFn& write) {
    int rc = kOk;
    char line[128];
    std::snprintf(line, sizeof line,
                  "#define image_width %d\n#define image_height %d\n"
                  "static unsigned char image_bits[] = {\n",
                  info.width, info.height);
    std::string text = line;
    BilevelRows rows(info, fetch);
    const uint64_t total = uint64_t(rows.Bytes()) * uint64_t(info.height);
    uint64_t done = 0;
    for (int y = 0; y < info.height; ++y) {
        rc = rows.Next();
        if (rc < 0) {
            return rc;
        }
        for (size_t i = 0; i < rows.Bytes(); ++i) {
            ++done;
            const bool last = done == total;
            const bool lineEnd = done % kBytesPerLine == 0 || last;
            std::snprintf(line, sizeof line, "%s0x%02x%s", done % kBytesPerLine == 1 ? "   " : " ",
                          Reversed(rows.Row()[i]), last ? "" : ",");
            text += line;
            if (lineEnd) {
                text += '\n';
            }
        }
        if (!write(text.data(), text.size())) {
            return kWriteError;
        }
        text.clear();
    }
    text = "};\n";
    return write(text.data(), text.size()) ? kOk : kWriteError;
}

const RegisterPlannedWriter<EncodeXbm, PlanXbm> kXbmWriter("xbm", IMGTYPE_XBM);

}  // namespace
}  // namespace imgkit::codec
