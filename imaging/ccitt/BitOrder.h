// Word loads and stores in big-endian order and bit reversal inside bytes, for the CCITT
// coder's bit streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ccitt {

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline void StoreBigEndian64(uint8_t* p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(p, &v, 8);
}

inline void StoreBigEndian32(uint8_t* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

// Reverses the bit order inside each byte of a word.
inline uint64_t ReverseBitsInBytes(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return v;
}

// Reverses the bit order inside each of n bytes.
inline void ReverseBitsInBytes(uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        v = ReverseBitsInBytes(v);
        std::memcpy(p + i, &v, 8);
    }
    for (; i < n; ++i) {
        p[i] = static_cast<uint8_t>(ReverseBitsInBytes(p[i]));
    }
}

// Eight bytes of packed pixels (first pixel in the top bit of the first byte) as a word
// with the first pixel in its lowest bit.
inline uint64_t LoadFirstPixelLow64(const uint8_t* p) {
    return ReverseBitsInBytes(__builtin_bswap64(LoadBigEndian64(p)));
}

}  // namespace ccitt
