// JEDMICS C4 files: a 128-byte header, a tile index of 4-byte entries and the image in
// 512 x 512 tiles, each coded in T.6 or, where coding would not pay, stored as bits.
//
// Header (little-endian unless noted):
//   0  tile index offset (32 bits, 128)
//   4  image height in rows (16 bits)
//   6  image width in bytes (16 bits; the width in pixels is 8 times this)
//   8  tile data offset (32 bits, big-endian)
//   12 number of tiles (8 bits; 0 when above 255)
//   36 format code: 4 for up to 252 tiles, 6 above
//   38 resolution in dots per inch (16 bits)
//   41 creator text, up to 43 characters, zero-padded
// Tile index entry: tile number (8 bits), stored-as-bits flag (8 bits, non-zero: the
// tile is 32,768 bytes of uncoded bits, 1 = black), data bytes (16 bits). Tiles follow
// each other from the data offset in index order and lie on the image in rows, left to
// right and top to bottom; with up to 252 tiles the tile number gives the place.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/ccitt/CcittCoder.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/CodecGlue.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// Also the only index offset the signature accepts; the encoder always puts the tile index
// straight after the header, so this value lands in the first header field.
constexpr int kHeaderBytes = 128;
constexpr int kTile = 512;
constexpr int kTileRowBytes = kTile / 8;
// A stored-as-bits tile is 512 rows of 64 bytes, 32,768 bytes. The encoder falls back to storing
// bits when T.6 output is at least this large.
constexpr int kRawTileBytes = kTile * kTileRowBytes;
constexpr int kNumberedTiles = 252;
// Used when the header's resolution is 0 and when the image to encode has no positive horizontal
// dpi.
constexpr int kDefaultDpi = 200;

// One index entry resolved. position counts tiles row-major across the grid (row = position /
// tilesX). offset is absolute in the file, found by adding up the sizes of all earlier entries.
struct TileEntry {
    int position = 0;
    bool raw = false;
    size_t offset = 0;
    size_t size = 0;
};

}  // namespace

// Needs at least 8 readable bytes. Besides the fixed index offset it only rejects a zero height or
// zero byte width, so it is a loose match.
bool JedmicsSignature(const uint8_t* p) {
    return Le32(p) == uint32_t(kHeaderBytes) && Le16(p + 4) != 0 && Le16(p + 6) != 0;
}

int DecodeJedmics(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit) {
    if (file.size() < size_t(kHeaderBytes)) {
        return kShortHeader;
    }
    const uint8_t* h = file.data();
    const uint32_t indexOffset = Le32(h);
    const int height = Le16(h + 4);
    const int byteWidth = Le16(h + 6);
    // Unlike the signature, the decoder takes any index offset from 128 upward.
    if (indexOffset < uint32_t(kHeaderBytes) || height == 0 || byteWidth == 0) {
        return kBadData;
    }
    const int width = byteWidth * 8;
    // Example: byte width 200 gives width 1600, so tilesX = (1600 + 511) / 512 = 4. A height of
    // 2200 gives tilesY = 5, so count = 20.
    const int tilesX = (width + kTile - 1) / kTile;
    const int tilesY = (height + kTile - 1) / kTile;
    const size_t count = size_t(tilesX) * size_t(tilesY);
    // A zero tile-count byte is accepted for any grid, because the writer stores 0 above 255
    // tiles. Any other value must equal the grid's count.
    if (h[12] != 0 && h[12] != count) {
        return kBadData;
    }
    // 64-bit sums so a large offset plus the index length cannot wrap past the file-size check.
    const uint64_t indexEnd = uint64_t(indexOffset) + 4 * uint64_t(count);
    if (indexEnd > file.size()) {
        return kBadData;
    }
    // The data offset is big-endian; files that store it little-endian are taken too.
    uint64_t dataOffset = Be32(h + 8);
    if (dataOffset < indexEnd || dataOffset > file.size()) {
        dataOffset = Le32(h + 8);
        if (dataOffset < indexEnd || dataOffset > file.size()) {
            return kBadData;
        }
    }
    // placed rejects two entries claiming one tile number. Since each of the count entries must
    // take a distinct place below count, every tile of the grid ends up filled exactly once.
    std::vector<TileEntry> tiles(count);
    std::vector<bool> placed(count, false);
    uint64_t at = dataOffset;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = file.data() + indexOffset + 4 * i;
        TileEntry& t = tiles[i];
        // With 253 or more tiles the stored number is ignored and the index order gives the place.
        t.position = count <= size_t(kNumberedTiles) ? e[0] : int(i);
        t.raw = e[1] != 0;
        t.size = Le16(e + 2);
        t.offset = size_t(at);
        at += t.size;
        // at > size keeps each tile's bytes inside the file. A stored-as-bits tile needs the full
        // 32,768 bytes because the copy below reads all 512 rows.
        if (size_t(t.position) >= count || placed[size_t(t.position)] || at > file.size() ||
            (t.raw && t.size < size_t(kRawTileBytes))) {
            return kBadData;
        }
        placed[size_t(t.position)] = true;
    }
    const int dpi = Le16(h + 38);
    ImageInfo info;
    int rc = SendBilevelHeader(width, height, dpi > 0 ? dpi : kDefaultDpi, header, info);
    if (rc < 0) {
        return rc;
    }
    // band holds one row of tiles, 512 image rows of rowBytes each, and is reused for every band.
    const size_t rowBytes = info.RowBytes();
    std::vector<uint8_t> band(rowBytes * kTile);
    std::vector<uint8_t> tileRow(kTileRowBytes);
    ccitt::Options opt;
    opt.scheme = ccitt::Scheme::T6;
    for (int ty = 0; ty < tilesY; ++ty) {
        // Refilled with 0xff, white in the band's convention, so bytes past the width stay white.
        std::fill(band.begin(), band.end(), 0xff);
        // Every entry is scanned for every band, and only those whose row is ty are drawn.
        for (const TileEntry& t : tiles) {
            if (t.position / tilesX != ty) {
                continue;
            }
            const size_t x0 = size_t(t.position % tilesX) * kTileRowBytes;
            // Clips the last tile column: with byte width 200, tile column 3 starts at byte 192
            // and copies n = 8 bytes.
            const size_t n = std::min<size_t>(kTileRowBytes, size_t(byteWidth) - x0);
            const uint8_t* src = file.data() + t.offset;
            if (t.raw) {
                for (int y = 0; y < kTile; ++y) {
                    uint8_t* dst = band.data() + size_t(y) * rowBytes + x0;
                    for (size_t k = 0; k < n; ++k) {
                        // Stored bits use 1 = black while the band uses 1 = white, hence the
                        // inversion. Only the first n bytes of each 64-byte stored row are used.
                        dst[k] = uint8_t(~src[size_t(y) * kTileRowBytes + k]);
                    }
                }
                continue;
            }
            // Each tile is its own T.6 stream 512 pixels wide, so a new decoder starts per tile.
            // All 512 rows are decoded even in a short last band.
            ccitt::Decoder decoder(src, t.size, kTile, opt);
            for (int y = 0; y < kTile; ++y) {
                if (decoder.DecodeRow(tileRow.data()) != ccitt::kOk) {
                    return kBadData;
                }
                std::memcpy(band.data() + size_t(y) * rowBytes + x0, tileRow.data(), n);
            }
        }
        // Only rows inside the image are emitted. With height 2200, the last band (ty 4) emits
        // 2200 - 2048 = 152 rows.
        const int rows = std::min(kTile, height - ty * kTile);
        for (int y = 0; y < rows; ++y) {
            rc = emit(band.data() + size_t(y) * rowBytes, ty * kTile + y);
            if (rc < 0) {
                return rc;
            }
        }
    }
    return kOk;
}

int EncodeJedmics(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write) {
    if (info.bits != 1) {
        return kNeedsOneBit;
    }
    if (info.width <= 0 || info.height <= 0) {
        return kBadData;
    }
    const int byteWidth = (info.width + 7) / 8;
    // Height and byte width go into 16-bit header fields.
    if (byteWidth > 65535 || info.height > 65535) {
        return kUnsupported;
    }
    // Rows whose palette makes 0 white are inverted so the band always holds 1 = white, the
    // convention the tiles are coded in.
    const bool invert = WhiteIsZero(info);
    // Tiles are counted from the byte width times 8, as the decoder does from the header, not from
    // the pixel width.
    const int tilesX = (byteWidth * 8 + kTile - 1) / kTile;
    const int tilesY = (info.height + kTile - 1) / kTile;
    const size_t count = size_t(tilesX) * size_t(tilesY);
    const size_t rowBytes = info.RowBytes();
    const size_t usedBytes = size_t(byteWidth);
    std::vector<uint8_t> index(4 * count, 0);
    std::vector<uint8_t> data;
    std::vector<uint8_t> band;
    std::vector<uint8_t> tile(static_cast<size_t>(kRawTileBytes));
    try {
        band.resize(rowBytes * kTile);
        ccitt::Options opt;
        opt.scheme = ccitt::Scheme::T6;
        for (int ty = 0; ty < tilesY; ++ty) {
            // Rows below the image in the last band stay white.
            std::fill(band.begin(), band.end(), 0xff);
            const int rows = std::min(kTile, info.height - ty * kTile);
            for (int y = 0; y < rows; ++y) {
                uint8_t* row = band.data() + size_t(y) * rowBytes;
                int rc = fetch(row, ty * kTile + y);
                if (rc < 0) {
                    return rc;
                }
                if (invert) {
                    for (size_t k = 0; k < usedBytes; ++k) {
                        row[k] = uint8_t(~row[k]);
                    }
                }
                // Pixels past the width are white.
                if (info.width % 8) {
                    // Example: width 1601 gives 201 used bytes. width % 8 is 1, and 0xff >> 1 =
                    // 0x7f turns the last byte's 7 unused bits white.
                    row[usedBytes - 1] |= uint8_t(0xff >> (info.width % 8));
                }
                std::fill(row + usedBytes, row + rowBytes, 0xff);
            }
            for (int tx = 0; tx < tilesX; ++tx) {
                const size_t x0 = size_t(tx) * kTileRowBytes;
                const size_t n = std::min<size_t>(kTileRowBytes, usedBytes - x0);
                // Refilled so columns past n in the last tile column are white.
                std::fill(tile.begin(), tile.end(), 0xff);
                for (int y = 0; y < kTile; ++y) {
                    std::memcpy(tile.data() + size_t(y) * kTileRowBytes,
                                band.data() + size_t(y) * rowBytes + x0, n);
                }
                // A fresh encoder per tile keeps each tile independently decodable, as the decoder
                // expects.
                ccitt::Encoder encoder(kTile, opt);
                for (int y = 0; y < kTile; ++y) {
                    encoder.EncodeRow(tile.data() + size_t(y) * kTileRowBytes);
                }
                encoder.Finish();
                std::vector<uint8_t>& coded = encoder.Output();
                // Row-major index, the same placement the decoder derives. The number byte keeps
                // only the low 8 bits, and the decoder reads it only up to 252 tiles.
                const size_t i = size_t(ty) * tilesX + tx;
                uint8_t* e = index.data() + 4 * i;
                e[0] = uint8_t(i);
                // When coding reaches 32,768 bytes the tile is stored as bits instead: flag 1,
                // size 32,768, each byte inverted back to 1 = black.
                if (coded.size() < size_t(kRawTileBytes)) {
                    PutLe16(e + 2, uint32_t(coded.size()));
                    data.insert(data.end(), coded.begin(), coded.end());
                } else {
                    e[1] = 1;
                    PutLe16(e + 2, uint32_t(kRawTileBytes));
                    for (uint8_t b : tile) {
                        data.push_back(uint8_t(~b));
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // The tile data starts right after the 128-byte header and the 4-byte-per-tile index.
    const uint64_t dataOffset = uint64_t(kHeaderBytes) + index.size();
    // The data offset and tile positions must fit the 32-bit offset field.
    if (dataOffset + data.size() > 0xffffffffu) {
        return kUnsupported;
    }
    uint8_t head[kHeaderBytes] = {};
    PutLe32(head, uint32_t(kHeaderBytes));
    PutLe16(head + 4, uint32_t(info.height));
    PutLe16(head + 6, uint32_t(byteWidth));
    PutBe32(head + 8, uint32_t(dataOffset));
    head[12] = count <= 255 ? uint8_t(count) : 0;
    head[36] = count <= size_t(kNumberedTiles) ? 4 : 6;
    // Clamped into the 16-bit field; a zero or negative dpi is written as 200.
    PutLe16(head + 38, uint32_t(std::clamp(info.dpiX > 0 ? info.dpiX : kDefaultDpi, 1, 65535)));
    // All tiles are built in memory first, so a failed fetch or allocation writes nothing. Header,
    // index and data then go out in the order the decoder reads them.
    if (!write(head, sizeof head) || !write(index.data(), index.size()) ||
        !write(data.data(), data.size())) {
        return kWriteError;
    }
    return kOk;
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

const RegisterStandardFormat<JedmicsSignature, DecodeJedmics, EncodeJedmics> kJedmics("jed",
                                                                                      IMGTYPE_JED);

}  // namespace
