// PCL raster files: a printer reset, the raster resolution, the raster's width and height,
// the start of raster graphics at the left margin, compression mode 2 (TIFF PackBits) and
// one transfer command per row (a set bit black, white bytes at a row's end left out),
// then the end of raster graphics, a form feed and a reset.
//
// The resolution command takes 75, 100, 150, 200, 300 or 600 dpi. Another resolution is
// written as the nearest of these not below it (600 for anything above), so the printed
// picture is that much smaller; IMGLOW_plan_save reports the resolution written.
#include <string>
#include <vector>

#include "imaging/codecs/BilevelRows.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/PackBits.h"

namespace imgkit::codec {
namespace {

constexpr int kResolutions[] = {75, 100, 150, 200, 300, 600};
constexpr int kMaxRasterSide = 32767;

int PclResolution(int dpi) {
    for (int r : kResolutions) {
        if (r >= dpi) {
            return r;
        }
    }
    return kResolutions[std::size(kResolutions) - 1];
}

int PlanPcl(ImageInfo& info, int) {
    const int rc = PlanImage(info, true, kMaxRasterSide);
    info.dpiX = info.dpiY = PclResolution(info.dpiX);
    return rc;
}

// An escape sequence "ESC group value letter".
void AppendCommand(std::string& out, const char* group, long value, char letter) {
    out += '\x1b';
    out += group;
    out += std::to_string(value);
    out += letter;
}

int EncodePcl(const ImageInfo& info, const ImageInfo& plan, const RowFetchFn& fetch,
              const WriteFn& write) {
    int rc = kOk;
    std::string out =
        "\x1b"
        "E";
    AppendCommand(out, "*t", plan.dpiX, 'R');
    AppendCommand(out, "*r", info.width, 'S');
    AppendCommand(out, "*r", info.height, 'T');
    AppendCommand(out, "*r", 0, 'A');
    AppendCommand(out, "*b", 2, 'M');
    BilevelRows rows(info, fetch);
    std::vector<uint8_t> coded;
    for (int y = 0; y < info.height; ++y) {
        rc = rows.Next();
        if (rc < 0) {
            return rc;
        }
        size_t used = rows.Bytes();
        while (used > 0 && rows.Row()[used - 1] == 0) {
            --used;
        }
        coded.clear();
        PackBitsAppend(rows.Row(), used, coded);
        AppendCommand(out, "*b", long(coded.size()), 'W');
        out.append(coded.begin(), coded.end());
        if (out.size() >= 65536) {
            if (!write(out.data(), out.size())) {
                return kWriteError;
            }
            out.clear();
        }
    }
    out +=
        "\x1b*rB\f\x1b"
        "E";
    return write(out.data(), out.size()) ? kOk : kWriteError;
}

const RegisterPlannedWriter<EncodePcl, PlanPcl> kPclWriter("pcl", IMGTYPE_PCL);

}  // namespace
}  // namespace imgkit::codec
