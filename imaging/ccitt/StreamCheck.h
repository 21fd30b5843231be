// Checks that a T.6 stream gives its rows, reading it piece by piece: a page's code is
// never held whole, only a window that moves along it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "imaging/ccitt/CcittCoder.h"

namespace ccitt {

// Reads up to size further bytes of the stream into buffer: the count read, 0 at the end of
// the stream, negative when it can not be read.
using StreamRead = std::function<long long(uint8_t* buffer, std::size_t size)>;

// Bytes one T.6 coded row of width pixels can take at most, whatever its code.
std::size_t MaxRowBytes(int width);

constexpr int kReadFailed = -21;
constexpr int kStopped = -22;
// The window's least size.
constexpr std::size_t kCheckWindow = std::size_t{128} << 10;

// Decodes height rows of width pixels from a T.6 stream (options give its bit order)
// without painting them. kOk when all rows come out whole; otherwise the decoder's code of
// the first row that does not (kEnd: the stream ends early), kBadArgs for an unusable
// width, height or scheme, or kReadFailed. A stop set to true ends the check early with
// kStopped. The window holds at least minWindow bytes and four rows of the longest code.
int CheckStream(const StreamRead& read, int width, int height, const Options& options,
                const std::atomic<bool>* stop = nullptr, std::size_t minWindow = kCheckWindow);

}  // namespace ccitt
