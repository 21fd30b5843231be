// PackBits run-length coding (Apple's scheme, also TIFF compression 32773, IFF ByteRun1,
// PCL compression mode 2 and the Photoshop RLE): a count byte n of 0 to 127 copies the
// next n + 1 bytes, n of -1 to -127 repeats the next byte 1 - n times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imgkit::codec {

// Appends the coding of n bytes to out. Runs of three or more equal bytes are repeated,
// everything else is copied in pieces of at most 128 bytes; nothing crosses the end of
// data, so each call codes one row on its own.
void PackBitsAppend(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

// The largest coded length of n bytes.
inline size_t PackBitsBound(size_t n) {
    return n + (n + 127) / 128;
}

}  // namespace imgkit::codec
