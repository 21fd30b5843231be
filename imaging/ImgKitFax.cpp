// CCITT fax coding for the codecs, over the library's own T.4/T.6 coder.
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ImgKitCodec.h"
#include "imaging/ImgKitState.h"

#ifdef IMGKIT_HAVE_CCITT
#include "imaging/ccitt/CcittCoder.h"
#endif

namespace {

constexpr int kMaxFaxWidth = 1 << 20;

#ifdef IMGKIT_HAVE_CCITT

bool OptionsFor(int mode, bool g4, int bitOrder, ccitt::Options* opt) {
    opt->lsbFirst = bitOrder == IMGK_FAX_LSB_FIRST;
    if (g4) {
        opt->scheme = ccitt::Scheme::T6;
        return true;
    }
    switch (mode & ~IMGK_FAX_MEMORY) {
        case IMGK_FAX_MH:
            opt->scheme = ccitt::Scheme::ModifiedHuffman;
            return true;
        case IMGK_FAX_T4_1D:
            opt->scheme = ccitt::Scheme::T4OneD;
            return true;
        case IMGK_FAX_T4_2D:
            opt->scheme = ccitt::Scheme::T4TwoD;
            return true;
        default:
            return false;
    }
}

int Decode(bool g4, int rows, int startRow, const ImgKitFaxParams* p, ImgKitFile* file,
           ImgKitRowSink sink, void* context) {
    if (!p || !sink || p->width <= 0 || p->width > kMaxFaxWidth || rows < 0 || startRow < 0) {
        return IMGERR_ARGUMENT;
    }
    ccitt::Options opt;
    if (!OptionsFor(p->mode, g4, p->bitOrder, &opt)) {
        return IMGERR_UNSUPPORTED;
    }
    const int64_t rowBytes = imgk_row_bytes(p->width, 1);
    if (rows > 0 && rowBytes > imgkit::State().maxBitmapBytes / rows) {
        return IMGERR_NOMEM;
    }
    std::vector<uint8_t> coded;
    const uint8_t* data = nullptr;
    size_t size = 0;
    try {
        if (p->mode & IMGK_FAX_MEMORY) {
            if (!p->input || p->inputBytes < 0) {
                return IMGERR_ARGUMENT;
            }
            data = p->input;
            size = static_cast<size_t>(p->inputBytes);
        } else {
            const int64_t pos = imgk_seek(file, 0, 1);
            const int64_t len = imgk_file_length(file);
            if (pos < 0 || len < pos) {
                return IMGERR_READ;
            }
            int64_t want = len - pos;
            const int64_t cap = imgkit::State().maxBitmapBytes;
            if (want > cap) {
                want = cap;
            }
            coded.resize(static_cast<size_t>(want));
            const int64_t got = imgk_read(file, coded.data(), want);
            if (got < 0) {
                return IMGERR_READ;
            }
            coded.resize(static_cast<size_t>(got));
            data = coded.data();
            size = coded.size();
        }
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        ccitt::Decoder dec(data, size, p->width, opt);
        bool ended = false;
        for (int y = 0; y < rows; ++y) {
            std::memset(row.data(), 0xFF, row.size());
            if (!ended) {
                const int r = dec.DecodeRow(row.data());
                if (r < 0) {
                    return IMGERR_READ;
                }
                if (r == ccitt::kEnd) {
                    // Rows past an early end of data are white.
                    ended = true;
                    std::memset(row.data(), 0xFF, row.size());
                }
            }
            const int s = sink(row.data(), context, startRow + y, static_cast<int>(rowBytes));
            if (s < 0) {
                return s;
            }
        }
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    return 0;
}

void TakeInto(ccitt::Encoder& enc, std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> taken;
    enc.TakeComplete(taken);
    chunk.insert(chunk.end(), taken.begin(), taken.end());
}

int Encode(bool g4, ImgKitFile* file, const ImgKitHeader* h, ImgKitRowSource source, void* context,
           int bitOrder, int mode) {
    if (!h || !source) {
        return IMGERR_ARGUMENT;
    }
    if (h->biBitCount != 1) {
        return IMGERR_NEEDS_1BIT;
    }
    if (h->biWidth <= 0 || h->biWidth > kMaxFaxWidth || h->biHeight <= 0) {
        return IMGERR_ARGUMENT;
    }
    ccitt::Options opt;
    if (!OptionsFor(mode, g4, bitOrder, &opt)) {
        return IMGERR_UNSUPPORTED;
    }
    const int64_t rowBytes = imgk_row_bytes(h->biWidth, 1);
    try {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        std::vector<uint8_t> chunk;
        ccitt::Encoder enc(h->biWidth, opt);
        for (int y = 0; y < h->biHeight; ++y) {
            const int s = source(context, row.data(), y, static_cast<int>(rowBytes));
            if (s < 0) {
                return s;
            }
            enc.EncodeRow(row.data());
            TakeInto(enc, chunk);
            if (chunk.size() >= 65536) {
                if (imgk_write(file, chunk.data(), static_cast<int64_t>(chunk.size())) !=
                    static_cast<int64_t>(chunk.size())) {
                    return IMGERR_WRITE;
                }
                chunk.clear();
            }
        }
        enc.Finish();
        TakeInto(enc, chunk);
        std::vector<uint8_t>& rest = enc.Output();
        chunk.insert(chunk.end(), rest.begin(), rest.end());
        rest.clear();
        if (imgk_write(file, chunk.data(), static_cast<int64_t>(chunk.size())) !=
            static_cast<int64_t>(chunk.size())) {
            return IMGERR_WRITE;
        }
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    return 0;
}

#else

int Decode(bool, int, int, const ImgKitFaxParams*, ImgKitFile*, ImgKitRowSink, void*) {
    return IMGERR_UNSUPPORTED;
}

int Encode(bool, ImgKitFile*, const ImgKitHeader*, ImgKitRowSource, void*, int, int) {
    return IMGERR_UNSUPPORTED;
}

#endif

}  // namespace

int imgk_fax_decode_g3(uint8_t*, int rows, int startRow, const ImgKitFaxParams* params,
                       ImgKitFile* file, ImgKitRowSink rowSink, void* context) {
    return Decode(false, rows, startRow, params, file, rowSink, context);
}

int imgk_fax_decode_g4(uint8_t*, int rows, int startRow, const ImgKitFaxParams* params,
                       ImgKitFile* file, ImgKitRowSink rowSink, void* context) {
    return Decode(true, rows, startRow, params, file, rowSink, context);
}

int imgk_fax_encode_g3(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rowSource,
                       void* context, int bitOrder, int mode) {
    return Encode(false, file, header, rowSource, context, bitOrder, mode);
}

int imgk_fax_encode_g4(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rowSource,
                       void* context, int bitOrder, int mode) {
    return Encode(true, file, header, rowSource, context, bitOrder, mode);
}
