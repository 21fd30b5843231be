// Decodes arbitrary bytes with the CCITT decoder. Byte 0 picks the scheme, the bit order
// and the EOL alignment, bytes 1 and 2 the row width; the rest is the coded data. Whatever
// decodes must code again and decode to the same rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/ccitt/CcittCoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    static const ccitt::Scheme kSchemes[] = {ccitt::Scheme::ModifiedHuffman, ccitt::Scheme::T4OneD,
                                             ccitt::Scheme::T4TwoD, ccitt::Scheme::T6};
    ccitt::Options o;
    o.scheme = kSchemes[data[0] & 3];
    o.lsbFirst = (data[0] & 4) != 0;
    o.byteAlignEol = (data[0] & 8) != 0;
    o.k = 1 + ((data[0] >> 4) & 7);
    const int width = 1 + ((data[1] | (data[2] << 8)) & 0x1FFF);
    const int height = 64;
    const std::size_t stride = (width + 7) / 8;
    std::vector<uint8_t> rows(stride * height);
    int done = 0;
    const int r =
        ccitt::DecodeImage(data + 3, size - 3, width, height, stride, o, rows.data(), &done);
    if (done < 0 || done > height || (r == ccitt::kOk && done != height)) {
        __builtin_trap();
    }
    // Rows beyond the decoded ones are white; pad bits do not matter to the coder.
    const int good = r >= 0 ? done : done - 1;
    if (good <= 0) {
        return 0;
    }
    const std::vector<uint8_t> coded = ccitt::EncodeImage(rows.data(), width, good, stride, o);
    std::vector<uint8_t> again(stride * good);
    int done2 = 0;
    if (ccitt::DecodeImage(coded.data(), coded.size(), width, good, stride, o, again.data(),
                           &done2) != ccitt::kOk ||
        done2 != good) {
        __builtin_trap();
    }
    const uint8_t tail = static_cast<uint8_t>(0xFF00 >> (width & 7));
    for (int y = 0; y < good; ++y) {
        for (std::size_t i = 0; i < stride; ++i) {
            uint8_t diff = rows[stride * y + i] ^ again[stride * y + i];
            if (i + 1 == stride && (width & 7)) {
                diff &= tail;
            }
            if (diff) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
