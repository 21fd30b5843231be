// The library entry points of a standard format, made from its byte-level signature test,
// decoder and encoder: the test answers 1 on a match; the reader loads the file image and
// hands the header and rows to the library's sinks; the writer turns the library's header
// into ImageInfo and fetches rows from the library's row source. A format that reads and
// writes one type code registers all three in one line:
//
//     const RegisterStandardFormat<PcxSignature, DecodePcx, EncodePcx> kPcx("pcx", IMGTYPE_PCX);
//
// A format that is only read registers its test and reader with RegisterStandardReader; a
// writer shared by several type codes is made with TypedWriteEntry, whose encoder is told
// the code the caller asked for.
#pragma once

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
