#include "imaging/ccitt/BitJoiner.h"

#include "imaging/ccitt/BitOrder.h"

namespace ccitt {

void BitJoiner::Append(const uint8_t* data, uint64_t bits) {
    const std::size_t whole = static_cast<std::size_t>(bits / 8);
    const int rest = static_cast<int>(bits % 8);
    const int s = partialBits_;
    if (s == 0) {
        out_.insert(out_.end(), data, data + whole);
    } else {
        // Every byte of the piece straddles two bytes of the stream.
        std::size_t at = out_.size();
        out_.resize(at + whole);
        uint64_t carry = partial_;  // s bits at the top of a byte
        std::size_t i = 0;
        for (; i + 8 <= whole; i += 8, at += 8) {
            const uint64_t v = LoadBigEndian64(data + i);
            StoreBigEndian64(out_.data() + at, (carry << 56) | (v >> s));
            carry = static_cast<uint8_t>(v << (8 - s));
        }
        for (; i < whole; ++i, ++at) {
            out_[at] = static_cast<uint8_t>(carry | (data[i] >> s));
            carry = static_cast<uint8_t>(data[i] << (8 - s));
        }
        partial_ = static_cast<uint8_t>(carry);
    }
    if (rest == 0) {
        return;
    }
    const uint8_t last = static_cast<uint8_t>(data[whole] & (0xFF00 >> rest));
    partial_ = static_cast<uint8_t>(partial_ | (last >> s));
    if (s + rest >= 8) {
        out_.push_back(partial_);
        partial_ = static_cast<uint8_t>(last << (8 - s));
    }
    partialBits_ = (s + rest) % 8;
}

void BitJoiner::Finish() {
    if (partialBits_ > 0) {
        out_.push_back(partial_);
        partial_ = 0;
        partialBits_ = 0;
    }
}

void BitJoiner::TakeComplete(std::vector<uint8_t>& dst) {
    if (lsbFirst_) {
        ReverseBitsInBytes(out_.data(), out_.size());
    }
    dst.insert(dst.end(), out_.begin(), out_.end());
    out_.clear();
}

}  // namespace ccitt
