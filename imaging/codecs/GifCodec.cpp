// GIF files through giflib: the first image of the file, placed on its logical screen
// filled with the background colour. Reading only.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// pos never passes data.size(), because GifRead advances it by at most the bytes remaining.
struct GifInput {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

// Copies at most what remains, so a read at the end returns fewer bytes than giflib asked for
// instead of reading past the span.
int GifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    if (n <= 0) {
        return 0;
    }
    const size_t k = std::min(size_t(n), in->data.size() - in->pos);
    std::memcpy(out, in->data.data() + in->pos, k);
    in->pos += k;
    return int(k);
}

// Closes the giflib handle on every return after DGifOpen succeeds.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        if (gif) {
            int err = 0;
            DGifCloseFile(gif, &err);
        }
    }
};

// Example: 5 colours need 4 bits, giving a 16-entry palette whose first 5 entries come from the
// map.
int BitsFor(int colors) {
    return colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
}

}  // namespace

// Needs 6 readable bytes at p.
bool GifSignature(const uint8_t* p) {
    return std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0;
}

// 13 bytes is the 6-byte signature plus the 7-byte logical screen descriptor that DGifOpen reads.
int DecodeGif(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit) {
    if (file.size() < 13) {
        return kShortHeader;
    }
    if (!GifSignature(file.data())) {
        return kBadData;
    }
    GifInput input{file, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&input, GifRead, &err);
    if (!gif) {
        return err == D_GIF_ERR_NOT_ENOUGH_MEM ? kNoMemory : kBadData;
    }
    GifCloser closer{gif};
    // Extension records and all their sub-blocks are skipped until the first image descriptor. A
    // file that ends before any image is rejected.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            return kBadData;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            return kBadData;  // no image in the file
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                return kBadData;
            }
            // DGifGetExtensionNext sets ext to null after the last sub-block.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    return kBadData;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            return kBadData;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            return kBadData;
        }
        break;
    }
    const GifImageDesc& d = gif->Image;
    int64_t left = d.Left, top = d.Top;
    const int64_t fw = d.Width, fh = d.Height;
    if (fw <= 0 || fh <= 0) {
        return kBadData;
    }
    // The image lies on the logical screen; one that does not fit there is shown on
    // its own.
    int64_t width = gif->SWidth, height = gif->SHeight;
    // Example: a 100 × 100 screen with a 50 × 50 frame at left 60 gives 60 + 50 > 100, so the
    // image becomes 50 × 50 at 0, 0. This check keeps left + x within indexes in compose.
    if (left + fw > width || top + fh > height) {
        width = fw;
        height = fh;
        left = top = 0;
    }
    // The frame's local colour map takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    ImageInfo info;
    info.width = int(width);
    info.height = int(height);
    int colors = 256;
    // Colour counts above 256 are capped. Without a usable map the image is 8-bit grey.
    if (map && map->ColorCount > 0 && map->Colors) {
        colors = std::min(map->ColorCount, 256);
        info.bits = BitsFor(colors);
        for (int i = 0; i < colors; ++i) {
            const GifColorType& c = map->Colors[i];
            info.palette[size_t(i)] = Color{c.Blue, c.Green, c.Red};
        }
        info.colors = 1 << info.bits;
    } else {
        info.bits = 8;
        SetGreyRamp(info);
    }
    if (!SizeAcceptable(width, height, info.bits)) {
        return kNoMemory;
    }
    // The library checks the size against its limit before anything large is made.
    int rc = header(info);
    if (rc < 0) {
        return rc;
    }
    // The global background index applies only when the frame uses the global map. Otherwise index
    // 0 is the fill. The index is clamped to the last colour.
    const uint8_t background =
        uint8_t(d.ColorMap || !gif->SColorMap ? 0 : std::min(gif->SBackGroundColor, colors - 1));
    const size_t rowBytes = info.RowBytes();
    std::vector<uint8_t> line;
    std::vector<uint8_t> indexes;
    std::vector<uint8_t> rows;  // packed rows of the whole image, for interlaced images
    try {
        line.resize(size_t(fw));
        indexes.resize(size_t(width));
        if (d.Interlace) {
            rows.resize(rowBytes * size_t(height));
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // A packed row of background only, used for screen rows the frame does not cover.
    std::vector<uint8_t> blank(rowBytes, 0);
    std::fill(indexes.begin(), indexes.end(), background);
    PackIndexes(indexes.data(), info.width, info.bits, blank.data());
    std::vector<uint8_t> packed(rowBytes, 0);
    // Composes image row y of the screen from the line just read into packed.
    auto compose = [&](uint8_t* out) {
        std::fill(indexes.begin(), indexes.end(), background);
        for (int64_t x = 0; x < fw; ++x) {
            indexes[size_t(left + x)] = std::min<uint8_t>(line[size_t(x)], uint8_t(colors - 1));
        }
        PackIndexes(indexes.data(), info.width, info.bits, out);
    };
    // Interlaced lines arrive in pass order, so the whole screen is buffered, prefilled with
    // background, and emitted top to bottom once all passes are read.
    if (d.Interlace) {
        for (int64_t y = 0; y < height; ++y) {
            std::memcpy(rows.data() + rowBytes * size_t(y), blank.data(), rowBytes);
        }
        // Pass p reads frame rows kStart[p], kStart[p] + kStep[p], and so on. Example: a 5-row
        // frame arrives as rows 0, 4, 2, 1, 3.
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p) {
            for (int64_t y = kStart[p]; y < fh; y += kStep[p]) {
                if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) {
                    return kBadData;
                }
                compose(rows.data() + rowBytes * size_t(top + y));
            }
        }
        for (int y = 0; y < info.height; ++y) {
            rc = emit(rows.data() + rowBytes * size_t(y), y);
            if (rc < 0) {
                return rc;
            }
        }
        return kOk;
    }
    // Non-interlaced lines arrive top to bottom, so rows stream straight out, with background rows
    // above and below the frame.
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* out = blank.data();
        if (y >= top && y < top + fh) {
            if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) {
                return kBadData;
            }
            compose(packed.data());
            out = packed.data();
        }
        rc = emit(out, int(y));
        if (rc < 0) {
            return rc;
        }
    }
    return kOk;
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

// Registers reading only, under the gif extension, found by GifSignature and decoded by DecodeGif.
const RegisterStandardReader<GifSignature, DecodeGif> kGif("gif");

}  // namespace
