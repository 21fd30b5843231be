// Raw CCITT files: T.4 one-dimensional (G3) or T.6 (G4) coded rows without any header,
// in either bit order. The size is not in the file; the reader is told it.
#include <vector>

#include "imaging/ccitt/CcittCoder.h"
#include "imaging/ccitt/PageCoder.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// G4 selects T.6 coding, otherwise T.4 one-dimensional. lsbFirst selects the bit order within each
// byte.
ccitt::Options FaxOptions(bool g4, bool lsbFirst) {
    ccitt::Options opt;
    opt.scheme = g4 ? ccitt::Scheme::T6 : ccitt::Scheme::T4OneD;
    opt.lsbFirst = lsbFirst;
    return opt;
}

}  // namespace

// Width must be positive and both sides at most kMaxSide. A height of 0 asks for the height to be
// found from the data. In that case the data is decoded twice: once to count rows, then again from
// the start with a fresh decoder to emit them.
int DecodeRawFax(std::span<const uint8_t> file, int width, int height, int dpi, bool g4,
                 bool lsbFirst, const HeaderFn& header, const RowEmitFn& emit) {
    if (width <= 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
        return IMGERR_ARGUMENT;
    }
    const ccitt::Options opt = FaxOptions(g4, lsbFirst);
    std::vector<uint8_t> row(PackedRowBytes(width, 1), 0xff);
    if (height == 0) {
        // Count the rows the data holds.
        ccitt::Decoder counter(file.data(), file.size(), width, opt);
        // Counting stops at the first row that fails to decode, so trailing bytes that are not
        // coded rows end the image. The count is capped at kMaxSide.
        while (height < kMaxSide && counter.DecodeRow(row.data()) == ccitt::kOk) {
            ++height;
        }
        if (height == 0) {
            return kBadData;
        }
    }
    ImageInfo info;
    // A resolution of zero or less is passed on as 0.
    int rc = SendBilevelHeader(width, height, dpi > 0 ? dpi : 0, header, info);
    if (rc < 0) {
        return rc;
    }
    ccitt::Decoder decoder(file.data(), file.size(), width, opt);
    for (int y = 0; y < height; ++y) {
        // With a given height, data that holds fewer rows is bad data, even after rows were
        // already emitted.
        if (decoder.DecodeRow(row.data()) != ccitt::kOk) {
            return kBadData;
        }
        rc = emit(row.data(), y);
        if (rc < 0) {
            return rc;
        }
    }
    return kOk;
}

// Only 1-bit images with positive width and height are coded.
int EncodeRawFax(const ImageInfo& info, const RowFetchFn& fetch, bool g4, bool lsbFirst,
                 const WriteFn& write) {
    if (info.bits != 1) {
        return kNeedsOneBit;
    }
    if (info.width <= 0 || info.height <= 0) {
        return kBadData;
    }
    return EncodeFaxRows(info, fetch, FaxOptions(g4, lsbFirst), write);
}

// rowBytes counts the packed 1-bit bytes, e.g. width 10 → 2, while fetchBytes is the row size the
// source delivers. The converter touches only the packed bytes. Without inversion no converter is
// set. EndCode maps how the page ended onto kWriteError, kNoMemory or a success code.
int EncodeFaxRows(const ImageInfo& info, const RowFetchFn& fetch, const ccitt::Options& options,
                  const WriteFn& write) {
    const bool invert = WhiteIsZero(info);
    const size_t rowBytes = size_t((info.width + 7) / 8);
    ccitt::PageSource src;
    src.width = info.width;
    src.height = info.height;
    src.fetchBytes = info.RowBytes();
    src.fetch = fetch;
    if (invert) {
        src.convert = [rowBytes](const uint8_t* in, uint8_t* out) {
            for (size_t i = 0; i < rowBytes; ++i) {
                out[i] = uint8_t(~in[i]);
            }
        };
    }
    const ccitt::PageEnd end = ccitt::EncodePage(
        src, options, [&write](const uint8_t* data, size_t n) { return write(data, n); });
    return ccitt::EndCode(end, kWriteError, kNoMemory);
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

// Both G4 types code with T.6; the rest use T.4 one-dimensional.
bool IsG4(int type) {
    return type == IMGTYPE_G4 || type == IMGTYPE_G4_FO;
}
// The _FO types store bits least significant first.
bool IsLsbFirst(int type) {
    return type == IMGTYPE_G4_FO || type == IMGTYPE_G3_FO;
}

// These files carry no size, so the library supplies width, height and dpi. The whole file from
// offset 0 is loaded and decoded.
int FaxReadSized(ImgKitFile* file, int type, int width, int height, int dpi, ImgKitRowSink rows,
                 void* context, ImgKitHeaderSink header) {
    std::vector<uint8_t> data;
    int rc = LoadFileImage(0, file, data);
    if (rc < 0) {
        return rc;
    }
    ReadSinks sinks{rows, context, header};
    return DecodeRawFax(data, width, height, dpi, IsG4(type), IsLsbFirst(type), sinks.Header(),
                        sinks.Rows());
}

int EncodeRawFaxAs(const ImageInfo& info, const RowFetchFn& fetch, int type, const WriteFn& write) {
    return EncodeRawFax(info, fetch, IsG4(type), IsLsbFirst(type), write);
}
// One write entry serves all four types. EncodeRawFaxAs takes scheme and bit order from the type
// it receives.
constexpr ImgKitWriteFn kFaxWrite = TypedWriteEntry<EncodeRawFaxAs, IMGTYPE_G4>;

// Each type has a readSized entry because a headerless file can only be read with a size given.
const ImgKitRegisterWriter kG3Writer(
    {.type = IMGTYPE_G3, .ext = "g3", .write = kFaxWrite, .readSized = FaxReadSized});
const ImgKitRegisterWriter kG4Writer(
    {.type = IMGTYPE_G4, .ext = "g4", .write = kFaxWrite, .readSized = FaxReadSized});
const ImgKitRegisterWriter kG4FoWriter(
    {.type = IMGTYPE_G4_FO, .ext = "g4", .write = kFaxWrite, .readSized = FaxReadSized});
const ImgKitRegisterWriter kG3FoWriter(
    {.type = IMGTYPE_G3_FO, .ext = "g3", .write = kFaxWrite, .readSized = FaxReadSized});

}  // namespace
