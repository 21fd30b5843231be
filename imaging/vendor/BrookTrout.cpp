// Brook Trout fax files: a 128-byte little-endian header and T.4 or T.6 coded rows.
#include <cstring>
#include <new>
#include <vector>

#include "imaging/vendor/VendorUtil.h"

#ifdef IMGKIT_HAVE_CCITT
#include "imaging/ccitt/CcittCoder.h"
#endif

namespace imgkit::vendor {
namespace {

constexpr int kHeaderBytes = 128;

int brooktrout_test(const uint8_t* first, ImgKitFile*) {
    return first[0] == 0xBB && first[3] == 1;
}

int brooktrout_read(uint32_t first, ImgKitRowSink rowSink, void* context,
                    ImgKitHeaderSink headerSink, ImgKitFile* file) {
    int64_t start = 0;
    if (!SinglePageStart(first, &start)) {
        return IMGERR_NOPAGE;
    }
    uint8_t h[kHeaderBytes];
    if (!ReadAt(file, start, h, kHeaderBytes)) {
        return IMGERR_HEADER;
    }
    const int dpiX = LeI16(h + 4);
    const int dpiY = LeI16(h + 6);
    const int width = LeI16(h + 9);
    const int height = LeI16(h + 45);
    const bool t4 = h[11] == 1;
    return ReadFaxImage(file, start + kHeaderBytes, width, height, dpiX, dpiY,
                        t4 ? IMGK_FAX_T4_1D : IMGK_FAX_T6, IMGK_FAX_MSB_FIRST, rowSink, context,
                        headerSink);
}

int brooktrout_write(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rowSource,
                     void* context, const ImgKitSaveInfo*) {
    if (!header || !rowSource) {
        return IMGERR_ARGUMENT;
    }
    if (header->biBitCount != 1) {
        return IMGERR_NEEDS_1BIT;
    }
    // Width and height are signed 16-bit fields.
    if (header->biWidth <= 0 || header->biHeight <= 0 || header->biWidth > 32767 ||
        header->biHeight > 32767) {
        return IMGERR_UNSUPPORTED;
    }
    uint8_t h[kHeaderBytes] = {};
    h[0] = 0xBB;
    PutLe16(h + 1, 1);
    h[3] = 1;
    PutLe16(h + 4, 200);
    PutLe16(h + 6, header->biYPelsPerMeter <= 100 ? 100 : 200);
    h[8] = 1;
    PutLe16(h + 9, uint32_t(header->biWidth));
    h[11] = 1;
    PutLe16(h + 45, uint32_t(header->biHeight));
    if (!WriteFull(file, h, kHeaderBytes)) {
        return IMGERR_WRITE;
    }
#ifdef IMGKIT_HAVE_CCITT
    // T.4 one-dimensional, EOL before each row, five EOLs after the last.
    ccitt::Options opt;
    opt.scheme = ccitt::Scheme::T4OneD;
    opt.lsbFirst = false;
    opt.rtcEols = 5;
    const int64_t rowBytes = imgk_row_bytes(header->biWidth, 1);
    try {
        std::vector<uint8_t> row(size_t(rowBytes), 0xFF);
        std::vector<uint8_t> chunk;
        ccitt::Encoder enc(header->biWidth, opt);
        for (int y = 0; y < header->biHeight; ++y) {
            const int s = rowSource(context, row.data(), y, int(rowBytes));
            if (s < 0) {
                return s;
            }
            enc.EncodeRow(row.data());
            enc.TakeComplete(chunk);
            if (chunk.size() >= 65536) {
                if (!WriteFull(file, chunk.data(), int64_t(chunk.size()))) {
                    return IMGERR_WRITE;
                }
                chunk.clear();
            }
        }
        enc.Finish();
        enc.TakeComplete(chunk);
        std::vector<uint8_t>& rest = enc.Output();
        chunk.insert(chunk.end(), rest.begin(), rest.end());
        rest.clear();
        if (!WriteFull(file, chunk.data(), int64_t(chunk.size()))) {
            return IMGERR_WRITE;
        }
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    return 0;
#else
    return IMGERR_UNSUPPORTED;
#endif
}

const ImgKitRegisterFormat kBrookTroutFormat({.ext = "btr",
                                              .test = brooktrout_test,
                                              .read = brooktrout_read});
const ImgKitRegisterWriter kBrookTroutWriter({.type = IMGTYPE_BTR,
                                              .ext = "btr",
                                              .write = brooktrout_write});

}  // namespace
}  // namespace imgkit::vendor
