// Codes a page of rows as one CCITT stream. T.6 pages are coded on several threads: the
// rows are fetched in order on the calling thread into batches, coder threads code each
// batch from the row above it on, and the calling thread joins the coded pieces in order
// and hands the stream out as it grows. The stream is the one a single Encoder would code
// over the rows, byte for byte; a few batches are held at a time, never the whole page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "imaging/ccitt/CcittCoder.h"

namespace ccitt {

struct PageSource {
    int width = 0;
    int height = 0;
    std::size_t fetchBytes = 0;  // bytes of a row as fetch gives it
    // Fetches row y into row; called on the calling thread, rows in order from 0. Returns 0,
    // or a negative code that stops the coding.
    std::function<int(uint8_t* row, int y)> fetch;
    // Turns a fetched row into a coder row ((width + 7) / 8 bytes, a set bit is white);
    // called on the coder threads, several at once. Empty: the fetched rows are coder rows.
    std::function<void(const uint8_t* fetched, uint8_t* row)> convert;
};

// Takes the next coded bytes of the stream; false stops the coding.
using CodedSink = std::function<bool(const uint8_t* data, std::size_t size)>;

struct PageThreads {
    int coders = -1;    // coder threads: 0 codes on the calling thread, -1 DefaultCoders()
    int batchRows = 0;  // rows per batch (0: from the size of a fetched row)
};

struct PageEnd {
    enum Cause { kDone, kFetchFailed, kSinkFailed, kNoMemory } cause = kDone;
    int fetchCode = 0;  // kFetchFailed: the code the fetch returned
};

// Codes the page; the coding stops at the first failure with every thread ended.
PageEnd EncodePage(const PageSource& source, const Options& options, const CodedSink& sink,
                   PageThreads threads = {});

// The end of a page as one code: 0 when done, the fetch's own code, or the caller's codes
// for a refused write and for a lack of memory.
int EndCode(const PageEnd& end, int writeError, int noMemory);

// Coder threads for a page: none on one or two cores; else the cores this process may run
// on beyond the fetching thread and the four painters a banded render keeps busy, at least
// one.
int DefaultCoders();

}  // namespace ccitt
