// Row decoders for device-independent bitmaps, for codecs whose files embed one (the
// clipboard file, for example). Each reads from the file's current position the rows
// of the bitmap that header describes as stored (width, height, bit count 1, 4, 8, 24
// or 32; a negative height marks a top-down bitmap for imgk_dib_read_rows) and hands
// them to the row sink bottom row first, with descending row indexes (top-down
// bitmaps: ascending), each of the header's row bytes. dataBytes bounds the coded data
// of the RLE decoders (0: up to the end of the file); pixels the RLE data skips are 0.
// Results: 0, IMGERR_READ on short or bad data, or a negative sink result.
#pragma once

#include <cstdint>

#include "imaging/ImgKitCodec.h"

int imgk_dib_read_rows(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSink rowSink,
                       void* context);
int imgk_dib_read_rle8(ImgKitFile* file, const ImgKitHeader* header, int64_t dataBytes,
                       ImgKitRowSink rowSink, void* context);
int imgk_dib_read_rle4(ImgKitFile* file, const ImgKitHeader* header, int64_t dataBytes,
                       ImgKitRowSink rowSink, void* context);
