// The contract between the imgkit core and its codecs.
//
// How a codec plugs in
// --------------------
// One source file per format under imaging/codecs/ (standard formats) or
// imaging/vendor/ (vendor formats). The file defines its functions and registers them
// with namespace-scope registrar objects; nothing else in the library names the format:
//
//     namespace {
//     int PcxTest(const uint8_t* first, ImgKitFile* file) { ... }
//     int PcxRead(uint32_t first, ImgKitRowSink rows, void* ctx, ImgKitHeaderSink header,
//                 ImgKitFile* file) { ... }
//     int PcxWrite(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rows,
//                  void* ctx, const ImgKitSaveInfo* info) { ... }
//     const ImgKitRegisterFormat kPcxFormat({.ext = "pcx", .test = PcxTest, .read = PcxRead});
//     const ImgKitRegisterWriter kPcxWriter({.type = IMGTYPE_PCX, .ext = "pcx",
//                                            .write = PcxWrite});
//     }
//
// - The detection order and the type code of every extension are fixed in the core
//   (ImgKitFormatTable.cpp). A format registered under one of those extensions supplies
//   the signature test (replacing the core's default test, if any) and the reader.
//   Extensions outside the table are refused.
// - A writer is registered by type code; several codes may share one writer function
//   (it sees the code in ImgKitSaveInfo::type). multiPage writers are called with
//   info->append set when the target file already holds the same format: the file is
//   then open for reading and writing at its start and the writer adds a page.
// - A writer whose file records another size or resolution than the image's (a fixed
//   frame, a fixed set of resolutions), or that refuses some images, registers plan; the
//   writer applies the same rules, and IMGLOW_plan_save tells the caller beforehand.
// - Raw formats without a signature (headerless CCITT) register readSized on their writer
//   entry; IMG_decompress_raw_bitmap calls it with the size the caller knows.
//
// Readers
// - first: the offset of the image in the file, or (page | IMGK_PAGE_FLAG) when a page
//   other than the first is asked for; the file is then already positioned at the image.
// - Build an ImgKitHeader (imgk_init_header), call the header sink once, then hand the
//   rows to the row sink (any order; row index 0 is the top row, byteLength the header's
//   row bytes). A negative sink result ends the read with that result.
// - Check every size and count read from the file before allocating or copying; return a
//   negative IMGERR_* code on bad or truncated data; release every block before returning.
// - File access only through imgk_seek / imgk_read / imgk_write / imgk_file_length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/imgkit.h"

// An open file as the codecs see it: a descriptor or a block of memory (see ImgKitFile.h).
struct ImgKitFile;

// origin: 0 start, 1 current, 2 end. Returns the new position or -1.
int64_t imgk_seek(ImgKitFile* file, int64_t offset, int origin);
// Reads until n bytes came or the file ended (short and interrupted reads go on). Returns
// the bytes read (fewer than n only at the end or on an error, 0 at the end, -1 on error).
int64_t imgk_read(ImgKitFile* file, void* buffer, int64_t n);
// Returns the bytes written (-1 on error).
int64_t imgk_write(ImgKitFile* file, const void* buffer, int64_t n);
// Length of the file in bytes, or -1.
int64_t imgk_file_length(ImgKitFile* file);

constexpr uint32_t IMGK_PAGE_FLAG = 0x80000000u;
constexpr int imgk_io_buffer_size = 30000;

void* imgk_alloc(size_t n);
void imgk_free(void* block);
// Byte-swaps count 16-bit words in place.
void imgk_swap16(void* words, size_t count);

// A temporary file for codecs that need one. mode 0 creates a new empty file (read and
// write) in $TMPDIR (else /tmp) and writes its full name into name (size bytes); mode 1
// reopens the file of that name for reading. Null on failure. The codec closes it with
// imgk_close_file and deletes it with imgk_remove_temp on every way out.
ImgKitFile* imgk_temp_file(int mode, char* name, size_t size);
void imgk_close_file(ImgKitFile* file);
int imgk_remove_temp(const char* name);

// A clean header: biSize 40, the size, 1 plane, the bit count, biSizeImage from
// imgk_row_bytes, resolution in dpi, and a palette: black-to-white grey ramp for 1, 4 and
// 8 bits (for 1 bit: 0 black, 1 white), none for 24 and 32 bits.
void imgk_init_header(ImgKitHeader* header, int width, int height, int bits, int dpiX, int dpiY);
// 0 when width, height and bit count are usable and the image fits the size limit; else
// IMGERR_READ (bad values) or IMGERR_NOMEM (too large).
int imgk_check_header(const ImgKitHeader* header);
// The header as 40 bytes little-endian plus 4 bytes per palette entry (paletteEntries
// entries, at most 256); returns the bytes written.
size_t imgk_header_to_bytes(const ImgKitHeader* header, uint8_t* out, int paletteEntries);
// Reads 40 header bytes plus paletteEntries palette entries; returns 0 or IMGERR_READ.
int imgk_header_from_bytes(ImgKitHeader* header, const uint8_t* bytes, size_t size,
                           int paletteEntries);

// What a writer is asked to do beyond the rows.
struct ImgKitSaveInfo {
    int type = 0;               // the type code being written
    bool append = false;        // add a page to the file (multiPage writers only)
    const char* artist = "";    // creator text (IMGLOW_set_bitmap_name)
    const char* timeText = "";  // time text given with it
};

using ImgKitTestFn = int (*)(const uint8_t* first10, ImgKitFile* file);
using ImgKitReadFn = int (*)(uint32_t first, ImgKitRowSink rowSink, void* context,
                             ImgKitHeaderSink headerSink, ImgKitFile* file);
using ImgKitWriteFn = int (*)(ImgKitFile* file, const ImgKitHeader* header,
                              ImgKitRowSource rowSource, void* context, const ImgKitSaveInfo* info);
// What a save in type writes for an image of this header: the function changes the header's
// size and resolution to those the file will record and returns 0, or a negative code for
// an image the format cannot hold.
using ImgKitPlanFn = int (*)(int type, ImgKitHeader* header);
// Page counter / orientation / tiled test / refined type code over the file at its start.
using ImgKitFileQueryFn = int (*)(ImgKitFile* file);
using ImgKitReadSizedFn = int (*)(ImgKitFile* file, int type, int width, int height, int dpi,
                                  ImgKitRowSink rowSink, void* context,
                                  ImgKitHeaderSink headerSink);

// A readable format, registered under its three-letter extension (lower case).
struct ImgKitFormat {
    const char* ext = nullptr;
    ImgKitTestFn test = nullptr;  // non-zero on a match; null keeps the core's test
    ImgKitReadFn read = nullptr;
    ImgKitFileQueryFn pages = nullptr;        // null: 1 page
    ImgKitFileQueryFn orientation = nullptr;  // null: IMGERR_UNSUPPORTED
    ImgKitFileQueryFn tiled = nullptr;        // null: not tiled
    ImgKitFileQueryFn subtype = nullptr;      // refined type code (e.g. TIFF compression)
};

// A writer, registered by type code.
struct ImgKitWriter {
    int type = -1;
    const char* ext = nullptr;  // the format it writes (decides when a save appends)
    ImgKitWriteFn write = nullptr;
    bool multiPage = false;
    ImgKitReadSizedFn readSized = nullptr;  // headerless formats only
    ImgKitPlanFn plan = nullptr;            // null: the file records the image as it is
};

struct ImgKitRegisterFormat {
    explicit ImgKitRegisterFormat(const ImgKitFormat& format);
};
struct ImgKitRegisterWriter {
    explicit ImgKitRegisterWriter(const ImgKitWriter& writer);
};

// CCITT fax coding for the codecs.
enum {
    IMGK_FAX_MH = 2,        // modified Huffman, every row starts on a byte
    IMGK_FAX_T4_1D = 3,     // T.4 one-dimensional with EOL codes
    IMGK_FAX_T6 = 4,        // T.6
    IMGK_FAX_T4_2D = 5,     // T.4 two-dimensional (K = 4) with EOL codes
    IMGK_FAX_MEMORY = 128,  // flag: the coded data is params->input, not the file
};
enum {
    IMGK_FAX_MSB_FIRST = 1,  // first pixel in the most significant bit of each byte
    IMGK_FAX_LSB_FIRST = 2,
};

struct ImgKitFaxParams {
    int32_t rows = 0;   // rows to decode
    int32_t width = 0;  // pixels per row
    int32_t reserved1[2] = {};
    int32_t inputBytes = 0;  // bytes at input (IMGK_FAX_MEMORY only)
    int32_t reserved2[2] = {};
    int32_t mode = 0;     // IMGK_FAX_*; may carry IMGK_FAX_MEMORY
    int32_t runForm = 0;  // accepted and ignored: the decoders hand out packed rows
    int32_t reserved3[3] = {};
    int32_t bitOrder = IMGK_FAX_MSB_FIRST;
    const uint8_t* input = nullptr;  // coded data for IMGK_FAX_MEMORY
};

// Decode params->rows rows of width params->width from the file's current position (or
// from params->input) and hand each as a packed 1-bit row (set bit = white, the row
// bytes of the width) to the row sink, row index startRow + n. work may be null.
// Returns 0, or a negative code (a short or bad stream gives IMGERR_READ after the rows
// that decoded were delivered).
int imgk_fax_decode_g3(uint8_t* work, int rows, int startRow, const ImgKitFaxParams* params,
                       ImgKitFile* file, ImgKitRowSink rowSink, void* context);
int imgk_fax_decode_g4(uint8_t* work, int rows, int startRow, const ImgKitFaxParams* params,
                       ImgKitFile* file, ImgKitRowSink rowSink, void* context);
// Encode the rows of a 1-bit header (IMGERR_NEEDS_1BIT otherwise) pulled from the row
// source and write the coded data at the file's position. g3: mode IMGK_FAX_MH,
// IMGK_FAX_T4_1D (EOL before each row, RTC after the last) or IMGK_FAX_T4_2D; g4: T.6
// with EOFB. The row bits are taken as they are (set bit = white).
int imgk_fax_encode_g3(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rowSource,
                       void* context, int bitOrder, int mode);
int imgk_fax_encode_g4(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rowSource,
                       void* context, int bitOrder, int mode);
