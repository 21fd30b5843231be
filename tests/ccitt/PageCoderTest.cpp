// Pages coded in batches on coder threads: the stream is the one a single encoder codes
// over the rows, byte for byte, whatever the threads, batch edges and bit order; a fetch or
// a sink failing mid-page stops the coding with its code and leaves no thread behind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "imaging/ccitt/PageCoder.h"
#include "tests/ccitt/CcittTestImages.h"

using namespace ccitt;
using namespace ccitt_test;

namespace {

// The rows of a bitmap through a fetch; inverted: the fetched rows are the image's
// inverse (a set bit black), turned back by the source's convert.
PageSource SourceOf(const Bitmap& b, bool inverted, int failAt = -1) {
    PageSource src;
    src.width = b.width;
    src.height = b.height;
    src.fetchBytes = b.stride + 3;  // longer than a coder row, as a library row is
    src.fetch = [&b, inverted, failAt](uint8_t* row, int y) {
        if (y == failAt) {
            return -7;
        }
        for (std::size_t i = 0; i < b.stride; ++i) {
            row[i] = inverted ? static_cast<uint8_t>(~b.Row(y)[i]) : b.Row(y)[i];
        }
        row[b.stride] = row[b.stride + 1] = row[b.stride + 2] = 0x5A;
        return 0;
    };
    if (inverted) {
        const std::size_t n = b.stride;
        src.convert = [n](const uint8_t* in, uint8_t* out) {
            for (std::size_t i = 0; i < n; ++i) {
                out[i] = static_cast<uint8_t>(~in[i]);
            }
        };
    }
    return src;
}

std::vector<uint8_t> CodePage(const PageSource& src, const Options& o, PageThreads threads,
                              PageEnd* end = nullptr) {
    std::vector<uint8_t> coded;
    const PageEnd e = EncodePage(
        src, o,
        [&coded](const uint8_t* data, std::size_t n) {
            coded.insert(coded.end(), data, data + n);
            return true;
        },
        threads);
    if (end) {
        *end = e;
    }
    return coded;
}

TEST(PageCoder, ThreadedStreamIsTheSerialStream) {
    const struct {
        int width;
        int height;
        int batchRows;
    } shapes[] = {
        {1, 8, 4},   {9, 9, 4},      {63, 11, 5},   {64, 10, 5},
        {65, 40, 7}, {1727, 33, 16}, {2561, 24, 6}, {17600, 12, 3},
    };
    const Content contents[] = {Content::White,   Content::Black,  Content::Bars,
                                Content::Stripes, Content::Random, Content::Sparse};
    for (const auto& s : shapes) {
        for (const Content c : contents) {
            const Bitmap b = MakeImage(s.width, s.height, c, static_cast<unsigned>(s.width));
            for (const bool lsb : {false, true}) {
                Options o;
                o.scheme = Scheme::T6;
                o.lsbFirst = lsb;
                const std::vector<uint8_t> serial =
                    EncodeImage(b.px.data(), b.width, b.height, b.stride, o);
                for (const int coders : {1, 3}) {
                    const bool inverted = coders == 3;
                    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                                 ContentName(c) + (lsb ? " lsb" : " msb") + " coders " +
                                 std::to_string(coders) + " batch " + std::to_string(s.batchRows));
                    PageEnd end;
                    const std::vector<uint8_t> coded =
                        CodePage(SourceOf(b, inverted), o, {coders, s.batchRows}, &end);
                    ASSERT_EQ(end.cause, PageEnd::kDone);
                    ASSERT_EQ(coded, serial);
                    Bitmap back(b.width, b.height);
                    int done = 0;
                    ASSERT_EQ(DecodeImage(coded.data(), coded.size(), b.width, b.height, b.stride,
                                          o, back.px.data(), &done),
                              kOk);
                    ASSERT_EQ(Diff(b, back.px.data(), back.stride, done), "");
                }
            }
        }
    }
}

TEST(PageCoder, AFailureMidPageStopsTheCodingWithItsCause) {
    const Bitmap b = MakeImage(1727, 400, Content::Random, 5);
    Options o;
    o.scheme = Scheme::T6;
    for (const int coders : {0, 1, 4}) {
        SCOPED_TRACE("coders " + std::to_string(coders));
        for (const int failAt : {0, 17, 250, 399}) {
            PageEnd end;
            CodePage(SourceOf(b, coders == 4, failAt), o, {coders, 16}, &end);
            EXPECT_EQ(end.cause, PageEnd::kFetchFailed) << "row " << failAt;
            EXPECT_EQ(end.fetchCode, -7);
        }
        for (const int refuseAt : {1, 3}) {
            int calls = 0;
            std::atomic<int> fetched{0};
            PageSource src = SourceOf(b, false);
            const auto fetch = src.fetch;
            src.fetch = [&](uint8_t* row, int y) {
                ++fetched;
                return fetch(row, y);
            };
            const PageEnd end =
                EncodePage(src, o, [&](const uint8_t*, std::size_t) { return ++calls < refuseAt; },
                           {coders, 16});
            EXPECT_EQ(end.cause, PageEnd::kSinkFailed) << "refused at call " << refuseAt;
            EXPECT_EQ(calls, refuseAt);
            EXPECT_LE(fetched.load(), b.height);
        }
    }
}

}  // namespace
