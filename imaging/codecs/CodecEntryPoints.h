// The library entry points of a standard format, made from its byte-level signature test,
// decoder and encoder: the test answers 1 on a match; the reader loads the file image and
// hands the header and rows to the library's sinks; the writer turns the library's header
// into ImageInfo and fetches rows from the library's row source. A format that reads and
// writes one type code registers all three in one line:
//
//     const RegisterStandardFormat<PcxSignature, DecodePcx, EncodePcx> kPcx("pcx", IMGTYPE_PCX);
//
// A format that is only read registers its test and reader with RegisterStandardReader, one
// that is only written its encoder and plan with RegisterPlannedWriter; a writer shared by
// several type codes is made with TypedWriteEntry, whose encoder is told the code the
// caller asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/ImgKitCodec.h"
#include "imaging/codecs/CodecBytes.h"
#include "imaging/codecs/CodecGlue.h"

namespace imgkit::codec {

using SignatureFn = bool (*)(const uint8_t* first10);
using DecodeFn = int (*)(std::span<const uint8_t> file, const HeaderFn& header,
                         const RowEmitFn& emit);
using EncodeFn = int (*)(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write);
using TypedEncodeFn = int (*)(const ImageInfo& info, const RowFetchFn& fetch, int type,
                              const WriteFn& write);
// Changes info to the size and resolution a file of the type records for it; 0 or the
// negative code of an image the format cannot hold.
using PlanFn = int (*)(ImageInfo& info, int type);

template <SignatureFn Signature>
int TestEntry(const uint8_t* first10, ImgKitFile*) {
    return Signature(first10) ? 1 : 0;
}

template <DecodeFn Decode>
int ReadEntry(uint32_t first, ImgKitRowSink rows, void* context, ImgKitHeaderSink header,
              ImgKitFile* file) {
    std::vector<uint8_t> data;
    int rc = LoadFileImage(first, file, data);
    if (rc < 0) {
        return rc;
    }
    ReadSinks sinks{rows, context, header};
    return Decode(data, sinks.Header(), sinks.Rows());
}

template <EncodeFn Encode>
int WriteEntry(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rows, void* context,
               const ImgKitSaveInfo*) {
    return Encode(FromHeader(*header), FetchFrom(rows, context, header), WriteTo(file));
}

// The writer of several type codes: the encoder gets the code of the save, or defaultType
// when the caller gave no save information.
template <TypedEncodeFn Encode, int defaultType>
int TypedWriteEntry(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rows,
                    void* context, const ImgKitSaveInfo* info) {
    const int type = info ? info->type : defaultType;
    return Encode(FromHeader(*header), FetchFrom(rows, context, header), type, WriteTo(file));
}

// Bytes of a row of width pixels of bits each, padded to a 16-bit word as the formats of
// 68000 machines store their rows (PICT, Sun raster, ILBM).
inline size_t WordRowBytes(int width, size_t bits) {
    return ((size_t(width) * bits + 15) / 16) * 2;
}

// The rules most plans share: 1-bit images only (bilevel; IMGERR_NEEDS_1BIT for others) or
// palette and 24-bit images, at most maxSide pixels a side, recorded at their own
// resolution, or at kAssumedDpi when they have none.
inline int PlanImage(ImageInfo& info, bool bilevel, int64_t maxSide) {
    if (bilevel && info.bits != 1) {
        return kNeedsOneBit;
    }
    if (!IsPaletteOrRgb(info.bits) || info.width > maxSide || info.height > maxSide) {
        return kUnsupported;
    }
    info.dpiX = info.dpiY = info.DpiOr(kAssumedDpi);
    return kOk;
}

// An encoder that knows what the file records (file, from the format's plan) besides the
// image it writes.
using PlannedEncodeFn = int (*)(const ImageInfo& image, const ImageInfo& file,
                                const RowFetchFn& fetch, const WriteFn& write);

// The image of a save and what its file records: 0, or the negative code of an image
// without pixels or one the format cannot hold.
template <PlanFn Plan>
int PlannedImage(const ImgKitHeader& header, int type, ImageInfo& image, ImageInfo& file) {
    image = FromHeader(header);
    if (image.width <= 0 || image.height <= 0) {
        return kBadData;
    }
    file = image;
    return Plan(file, type);
}

template <PlannedEncodeFn Encode, PlanFn Plan>
int PlannedWriteEntry(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rows,
                      void* context, const ImgKitSaveInfo* info) {
    ImageInfo image, recorded;
    const int rc = PlannedImage<Plan>(*header, info ? info->type : -1, image, recorded);
    if (rc < 0) {
        return rc;
    }
    return Encode(image, recorded, FetchFrom(rows, context, header), WriteTo(file));
}

template <PlanFn Plan>
int PlanEntry(int type, ImgKitHeader* header) {
    ImageInfo info = FromHeader(*header);
    const int rc = Plan(info, type);
    if (rc < 0) {
        return rc;
    }
    header->biWidth = info.width;
    header->biHeight = info.height;
    header->biXPelsPerMeter = info.dpiX;
    header->biYPelsPerMeter = info.dpiY;
    header->biSizeImage = uint32_t(imgk_row_bytes(info.width, header->biBitCount) * info.height);
    return 0;
}

// Registers the writer of a format the library writes but does not read, with the plan
// of what its files record; the encoder is called only for images the plan accepts.
template <PlannedEncodeFn Encode, PlanFn Plan>
struct RegisterPlannedWriter {
    RegisterPlannedWriter(const char* ext, int type)
        : writer({.type = type,
                  .ext = ext,
                  .write = PlannedWriteEntry<Encode, Plan>,
                  .plan = PlanEntry<Plan>}) {}
    ImgKitRegisterWriter writer;
};

// Registers the reader (with its signature test) of a format that is only read.
template <SignatureFn Signature, DecodeFn Decode>
struct RegisterStandardReader {
    explicit RegisterStandardReader(const char* ext)
        : format({.ext = ext, .test = TestEntry<Signature>, .read = ReadEntry<Decode>}) {}
    ImgKitRegisterFormat format;
};

// Registers the reader (with its signature test) under ext and the writer under type.
template <SignatureFn Signature, DecodeFn Decode, EncodeFn Encode>
struct RegisterStandardFormat {
    RegisterStandardFormat(const char* ext, int type)
        : format({.ext = ext, .test = TestEntry<Signature>, .read = ReadEntry<Decode>}),
          writer({.type = type, .ext = ext, .write = WriteEntry<Encode>}) {}
    ImgKitRegisterFormat format;
    ImgKitRegisterWriter writer;
};

}  // namespace imgkit::codec
