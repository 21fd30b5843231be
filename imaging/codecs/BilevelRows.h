// Rows of a 1-bit image as the bilevel formats store them. The library's rows keep palette
// index 1 in a set bit (white in its own palette); most bilevel formats set a bit for black
// ink. Rows are inverted where the image's palette and the format's polarity differ, and
// the bits past the width are set to the background, so that a format's padding shows
// white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/CodecBytes.h"
#include "imaging/codecs/CodecGlue.h"

namespace imgkit::codec {

class BilevelRows {
public:
    // setIsInk: the format's set bit is black (true) or white (false).
    BilevelRows(const ImageInfo& info, const RowFetchFn& fetch, bool setIsInk = true)
        : fetch_(fetch),
          width_(info.width),
          invert_(setIsInk != WhiteIsZero(info)),
          setIsInk_(setIsInk),
          row_(info.RowBytes(), 0) {}

    // Fetches the next row (rows come in order from 0); 0 or the source's negative code.
    int Next() {
        const int rc = fetch_(row_.data(), next_++);
        if (rc < 0) {
            return rc;
        }
        const size_t n = Bytes();
        if (invert_) {
            for (size_t i = 0; i < n; ++i) {
                row_[i] = uint8_t(~row_[i]);
            }
        }
        const int tail = width_ % 8;
        if (tail != 0) {
            const uint8_t keep = uint8_t(0xFF00 >> tail);
            row_[n - 1] = setIsInk_ ? uint8_t(row_[n - 1] & keep) : uint8_t(row_[n - 1] | ~keep);
        }
        return 0;
    }
    const uint8_t* Row() const { return row_.data(); }
    // Bytes that hold the width: (width + 7) / 8.
    size_t Bytes() const { return size_t(width_ + 7) / 8; }
    // The index of the row Next() fetches next.
    int NextIndex() const { return next_; }

private:
    RowFetchFn fetch_;
    int width_;
    bool invert_;
    bool setIsInk_;
    std::vector<uint8_t> row_;
    int next_ = 0;
};

}  // namespace imgkit::codec
