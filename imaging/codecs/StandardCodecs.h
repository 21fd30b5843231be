// The standard raster formats of the library at byte level: each reader decodes a
// file image in memory into rows, each writer encodes rows into bytes. The entry
// points that plug them into the library's type dispatch live in the same files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/ccitt/CcittCoder.h"
#include "imaging/codecs/CodecBytes.h"

namespace imgkit::codec {

// Windows and OS/2 bitmaps ("BM"): uncompressed 1, 4, 8, 16, 24 and 32 bits, RLE8,
// RLE4 and bit fields. 16- and 32-bit files read as 24 bits.
bool BmpSignature(const uint8_t* first10);
int DecodeBmp(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit);
// Writes a bitmap file; rle asks for RLE8 (1 and 8 bits) or RLE4 (4 bits); 24-bit
// images are written uncompressed either way.
int EncodeBmp(const ImageInfo& info, const RowFetchFn& fetch, bool rle, const WriteFn& write);

// Rows of a device-independent bitmap whose header is already known: info describes
// the bitmap as stored (bit count 1, 4, 8, 24 or 32), data starts at its first row. The
// rows go to emit bottom row first with descending indexes (ascending for a top-down
// bitmap). 32-bit rows are passed through unchanged.
int DibReadRows(std::span<const uint8_t> data, const ImageInfo& info, bool topDown,
                const RowEmitFn& emit);
// RLE8 (bits 8) and RLE4 (bits 4) coded bitmaps; rows as DibReadRows, unset pixels 0.
// outBits may narrow the rows to 1 bit (indexes above 1 become 1).
int DibReadRle(std::span<const uint8_t> data, const ImageInfo& info, int outBits,
               const RowEmitFn& emit);

// ZSoft PCX, and the DCX page container.
bool PcxSignature(const uint8_t* first10);
int DecodePcx(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit);
int EncodePcx(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write);
bool DcxSignature(const uint8_t* first10);
// Offsets of the pages of a DCX file, or a negative code.
int DcxPageOffsets(std::span<const uint8_t> file, std::vector<uint32_t>& offsets);
int DecodeDcx(std::span<const uint8_t> file, int page, const HeaderFn& header,
              const RowEmitFn& emit);
// A new DCX file of one page.
int EncodeDcx(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write);
// Where the offset of a page added to a DCX file goes: table holds the file's first
// bytes (up to the whole offset table), fileLength its length. Returns 0 or a negative
// code (a full table gives the unsupported-type code).
int DcxAppendSlot(std::span<const uint8_t> table, uint64_t fileLength, size_t& slot);

// CALS type 1 raster: 2048-byte header of 128-byte records, T.6 coded data.
inline constexpr int kCalsHeaderBytes = 2048;
bool CalsSignature(const uint8_t* first10);
int DecodeCals(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit);
int EncodeCals(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write);

// JEDMICS C4: 128-byte header, tile index, 512 x 512 tiles coded T.6 (or stored).
bool JedmicsSignature(const uint8_t* first10);
int DecodeJedmics(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit);
int EncodeJedmics(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write);

// Raw CCITT data without a header: T.4 one-dimensional with EOLs (g4 false) or T.6
// (g4 true), first pixel in the most (lsbFirst false) or least significant bit.
// A height of 0 when reading takes every row the data holds.
int DecodeRawFax(std::span<const uint8_t> file, int width, int height, int dpi, bool g4,
                 bool lsbFirst, const HeaderFn& header, const RowEmitFn& emit);
int EncodeRawFax(const ImageInfo& info, const RowFetchFn& fetch, bool g4, bool lsbFirst,
                 const WriteFn& write);
// Codes 1-bit rows with the given CCITT options and hands the coded bytes to write as
// they complete (the data part of raw fax and CALS files).
int EncodeFaxRows(const ImageInfo& info, const RowFetchFn& fetch, const ccitt::Options& options,
                  const WriteFn& write);

// PNG through libpng.
bool PngSignature(const uint8_t* first10);
int DecodePng(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit);
int EncodePng(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write);

// JPEG (JFIF) through libjpeg.
bool JpegSignature(const uint8_t* first10);
int DecodeJpeg(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit);
int EncodeJpeg(const ImageInfo& info, const RowFetchFn& fetch, int quality, const WriteFn& write);

// GIF through giflib: the first image of the file, on its logical screen.
bool GifSignature(const uint8_t* first10);
int DecodeGif(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit);

}  // namespace imgkit::codec
