/*
 * Codes a block of bytes in one greedy pass: at each position a run of three or more equal bytes
 * becomes a two-byte repeat piece; otherwise literal bytes are gathered until such a run begins or
 * 128 bytes are taken.
 */
#include "imaging/codecs/PackBits.h"

namespace imgkit::codec {

namespace {

constexpr size_t kMaxPiece = 128;

// Length of the run of equal bytes that starts at i (at most kMaxPiece).
size_t RunAt(const uint8_t* data, size_t n, size_t i) {
    size_t run = 1;
    while (i + run < n && run < kMaxPiece && data[i + run] == data[i]) {
        ++run;
    }
    return run;
}

}  // namespace

void PackBitsAppend(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < n) {
        const size_t run = RunAt(data, n, i);
        if (run >= 3) {
            // For a run of 3, 257 - 3 = 254, which is -2 as a signed count byte, and a reader
            // repeats the next byte 1 - (-2) = 3 times.
            out.push_back(uint8_t(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        const size_t start = i;
        while (i < n && i - start < kMaxPiece) {
            if (i + 2 < n && data[i] == data[i + 1] && data[i] == data[i + 2]) {
                break;
            }
            ++i;
        }
        out.push_back(uint8_t(i - start - 1));
        out.insert(out.end(), data + start, data + i);
    }
}

}  // namespace imgkit::codec
