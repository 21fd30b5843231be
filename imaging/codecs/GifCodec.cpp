// GIF files through giflib: the first image of the file, placed on its logical screen
// filled with the background colour. Reading only.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/CodecGlue.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

struct GifInput {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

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

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        if (gif) {
            int err = 0;
            DGifCloseFile(gif, &err);
        }
    }
};

int BitsFor(int colors) {
    return colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
}

}  // namespace

bool GifSignature(const uint8_t* p) {
    return std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0;
}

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
    const int64_t left = d.Left, top = d.Top, fw = d.Width, fh = d.Height;
    if (fw <= 0 || fh <= 0) {
        return kBadData;
    }
    // The logical screen, grown where the image reaches beyond it.
    const int64_t width = std::max<int64_t>(gif->SWidth, left + fw);
    const int64_t height = std::max<int64_t>(gif->SHeight, top + fh);
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    ImageInfo info;
    info.width = int(width);
    info.height = int(height);
    int colors = 256;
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
    if (!SizeAcceptable(width, height, 8)) {
        return kNoMemory;
    }
    const uint8_t background =
        uint8_t(d.ColorMap || !gif->SColorMap ? 0 : std::min(gif->SBackGroundColor, colors - 1));
    std::vector<uint8_t> canvas;
    std::vector<uint8_t> line;
    try {
        canvas.assign(size_t(width) * size_t(height), background);
        line.resize(size_t(fw));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Interlaced images come in four passes.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int p = 0; p < passes; ++p) {
        const int start = d.Interlace ? kStart[p] : 0;
        const int step = d.Interlace ? kStep[p] : 1;
        for (int64_t y = start; y < fh; y += step) {
            if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) {
                return kBadData;
            }
            uint8_t* dst = canvas.data() + size_t(top + y) * size_t(width) + size_t(left);
            for (int64_t x = 0; x < fw; ++x) {
                dst[x] = std::min<uint8_t>(line[size_t(x)], uint8_t(colors - 1));
            }
        }
    }
    int rc = header(info);
    if (rc < 0) {
        return rc;
    }
    std::vector<uint8_t> packed(info.RowBytes(), 0);
    for (int y = 0; y < info.height; ++y) {
        PackIndexes(canvas.data() + size_t(y) * size_t(width), info.width, info.bits,
                    packed.data());
        rc = emit(packed.data(), y);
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

int GifTest(const uint8_t* first10, ImgKitFile*) {
    return GifSignature(first10) ? 1 : 0;
}

int GifReadEntry(uint32_t first, ImgKitRowSink rows, void* context, ImgKitHeaderSink header,
                 ImgKitFile* file) {
    std::vector<uint8_t> data;
    int rc = LoadFileImage(first, file, data);
    if (rc < 0) {
        return rc;
    }
    ReadSinks sinks{rows, context, header};
    return DecodeGif(data, sinks.Header(), sinks.Rows());
}

const ImgKitRegisterFormat kGifFormat({.ext = "gif", .test = GifTest, .read = GifReadEntry});

}  // namespace
