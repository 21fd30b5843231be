// Helpers shared by the vendor format readers and writers: checked reads at a
// position, the byte-order and pixel helpers they use, the 1-bit fax read path and a small
// buffered byte stream for the run-coded formats.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/ImgKitCodec.h"
#include "imaging/PackedPixels.h"
#include "platform/ByteOrder.h"

namespace imgkit::vendor {

// Byte order: the one set of readers and writers for every layer.
using platform::Be16;
using platform::Le16;
using platform::Le32;
using platform::LeI16;
using platform::PutLe16;
using platform::PutLe32;

// Reads exactly n bytes; false on a short read.
inline bool ReadFull(ImgKitFile* file, void* buffer, int64_t n) {
    return n <= 0 || imgk_read(file, buffer, n) == n;
}

// Reads exactly n bytes at pos; false when the position or the bytes are missing.
inline bool ReadAt(ImgKitFile* file, int64_t pos, void* buffer, int64_t n) {
    if (pos < 0 || imgk_seek(file, pos, 0) != pos) {
        return false;
    }
    return ReadFull(file, buffer, n);
}

inline bool WriteFull(ImgKitFile* file, const void* buffer, int64_t n) {
    return imgk_write(file, buffer, n) == n;
}

// The image start of a single-image format: the offset in first. A page request (first
// with the page flag) asks for a page such a file does not have.
inline bool SinglePageStart(uint32_t first, int64_t* start) {
    if (first & IMGK_PAGE_FLAG) {
        return false;
    }
    *start = int64_t(first);
    return true;
}

// A header on the heap (the record is large), released on every way out.
using HeaderPtr = std::unique_ptr<ImgKitHeader>;
inline HeaderPtr NewHeader() {
    return HeaderPtr(new (std::nothrow) ImgKitHeader{});
}

// Builds the header of a 1-bit fax image (palette 0 black, 1 white), hands it to the
// header sink and decodes the coded rows that start at dataPos. mode IMGK_FAX_T4_1D uses
// the T.4 decoder, IMGK_FAX_T6 the T.6 decoder.
inline int ReadFaxImage(ImgKitFile* file, int64_t dataPos, int64_t width, int64_t height, int dpiX,
                        int dpiY, int mode, int bitOrder, ImgKitRowSink rowSink, void* context,
                        ImgKitHeaderSink headerSink) {
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20)) {
        return IMGERR_READ;
    }
    HeaderPtr header = NewHeader();
    if (!header) {
        return IMGERR_NOMEM;
    }
    imgk_init_header(header.get(), int(width), int(height), 1, dpiX, dpiY);
    const int check = imgk_check_header(header.get());
    if (check < 0) {
        return check;
    }
    const int s = headerSink(header.get(), context);
    if (s < 0) {
        return s;
    }
    if (imgk_seek(file, dataPos, 0) != dataPos) {
        return IMGERR_READ;
    }
    ImgKitFaxParams params;
    params.rows = int32_t(height);
    params.width = int32_t(width);
    params.mode = mode;
    params.runForm = 1;
    params.bitOrder = bitOrder;
    std::vector<uint8_t> work;
    try {
        work.resize(size_t(imgk_io_buffer_size) + 200);
    } catch (const std::bad_alloc&) {
        return IMGERR_NOMEM;
    }
    const int r =
        mode == IMGK_FAX_T6
            ? imgk_fax_decode_g4(work.data(), params.rows, 0, &params, file, rowSink, context)
            : imgk_fax_decode_g3(work.data(), params.rows, 0, &params, file, rowSink, context);
    return r < 0 ? r : 0;
}

// A forward reader over the file with a window of imgk_io_buffer_size bytes.
class ByteStream {
public:
    explicit ByteStream(ImgKitFile* file) : file_(file) {}
    bool Init() {
        try {
            window_.resize(size_t(imgk_io_buffer_size));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // The next byte, or -1 at the end of the file.
    int Byte() {
        if (pos_ >= len_ && !Refill()) {
            return -1;
        }
        return window_[pos_++];
    }
    // Copies n bytes; false when the file ends first.
    bool Take(uint8_t* out, size_t n) {
        while (n > 0) {
            if (pos_ >= len_ && !Refill()) {
                return false;
            }
            size_t k = len_ - pos_ < n ? len_ - pos_ : n;
            std::memcpy(out, window_.data() + pos_, k);
            pos_ += k;
            out += k;
            n -= k;
        }
        return true;
    }
    bool Skip(size_t n) {
        while (n > 0) {
            if (pos_ >= len_ && !Refill()) {
                return false;
            }
            size_t k = len_ - pos_ < n ? len_ - pos_ : n;
            pos_ += k;
            n -= k;
        }
        return true;
    }
    // Bytes taken from the stream so far.
    int64_t Consumed() const { return consumedBefore_ + int64_t(pos_); }

private:
    bool Refill() {
        consumedBefore_ += int64_t(len_);
        pos_ = 0;
        len_ = 0;
        const int64_t r = imgk_read(file_, window_.data(), int64_t(window_.size()));
        if (r <= 0) {
            return false;
        }
        len_ = size_t(r);
        return true;
    }
    ImgKitFile* file_;
    std::vector<uint8_t> window_;
    size_t pos_ = 0;
    size_t len_ = 0;
    int64_t consumedBefore_ = 0;
};

}  // namespace imgkit::vendor
