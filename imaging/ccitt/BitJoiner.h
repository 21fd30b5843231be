// Joins pieces of a coded bit stream end to end at bit positions, without fill bits
// between them, and hands the joined bytes out in the stream's bit order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ccitt {

class BitJoiner {
public:
    // lsbFirst: the joined bytes are handed out least significant bit first.
    explicit BitJoiner(bool lsbFirst) : lsbFirst_(lsbFirst) {}

    // Appends the first bits of data, coded most significant bit first (as an Encoder
    // without lsbFirst codes them).
    void Append(const uint8_t* data, uint64_t bits);
    // Fills the last byte with zero bits.
    void Finish();
    // Complete bytes waiting to be taken.
    std::size_t Complete() const { return out_.size(); }
    // Appends the complete bytes to dst, in the stream's bit order, and drops them here.
    void TakeComplete(std::vector<uint8_t>& dst);

private:
    bool lsbFirst_;
    std::vector<uint8_t> out_;  // complete bytes, most significant bit first
    uint8_t partial_ = 0;       // the bits of the byte begun, from its top
    int partialBits_ = 0;       // 0 to 7
};

}  // namespace ccitt
