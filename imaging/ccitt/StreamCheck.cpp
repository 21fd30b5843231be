#include "imaging/ccitt/StreamCheck.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ccitt {

std::size_t MaxRowBytes(int width) {
    // a0 never moves left and every run stays within the row, so a row holds: vertical codes
    // (7 bits at most) and horizontal ones (3 bits, two terminating codes of 8 and 12 bits
    // at most), which add one and two of its at most width + 2 changes; pass codes (4 bits),
    // one for each two changes of the row above; make-up codes (13 bits at most), one for
    // each 64 pixels of a run. Horizontal codes are the dearest for each change, 11.5 bits:
    // with the pass and make-up codes a row takes less than 14 bits a pixel, and the last,
    // failing code besides.
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    return (14 * w + 256) / 8 + 16;
}

int CheckStream(const StreamRead& read, int width, int height, const Options& options,
                const std::atomic<bool>* stop, std::size_t minWindow) {
    if (width <= 0 || height < 0 || options.scheme != Scheme::T6) {
        return kBadArgs;
    }
    const std::size_t lookahead = MaxRowBytes(width);
    if (lookahead > std::numeric_limits<std::size_t>::max() / 4) {
        return kBadArgs;
    }
    std::vector<uint8_t> window(std::max(minWindow, 4 * lookahead));
    std::size_t held = 0;  // bytes of the window in use
    bool atEnd = false;    // the window holds the stream's last byte
    // Moves what is still needed to the front and reads until the window is full or the
    // stream ends.
    const auto fill = [&](std::size_t keepFrom) -> bool {
        held -= keepFrom;
        if (held > 0 && keepFrom > 0) {
            std::memmove(window.data(), window.data() + keepFrom, held);
        }
        while (!atEnd && held < window.size()) {
            const long long got = read(window.data() + held, window.size() - held);
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                atEnd = true;
            }
            held += static_cast<std::size_t>(got);
        }
        return true;
    };
    if (!fill(0)) {
        return kReadFailed;
    }
    Decoder decoder(window.data(), held, width, options);
    for (int y = 0; y < height; ++y) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return kStopped;
        }
        if (!atEnd && held - decoder.Consumed() < lookahead) {
            if (!fill(decoder.Consumed())) {
                return kReadFailed;
            }
            decoder.Continue(window.data(), held);
        }
        const int result = decoder.SkipRow();
        if (result != kOk) {
            return result;
        }
    }
    return kOk;
}

}  // namespace ccitt
