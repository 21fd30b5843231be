// Checking a stream through a moving window gives what decoding it whole gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/ccitt/StreamCheck.h"
#include "tests/ccitt/CcittTestImages.h"

using namespace ccitt;
using namespace ccitt_test;

namespace {

// What decoding the whole stream row by row says of its first height rows.
int DecodeWhole(const std::vector<uint8_t>& data, int width, int height, const Options& o) {
    Decoder d(data.data(), data.size(), width, o);
    for (int y = 0; y < height; ++y) {
        if (const int r = d.SkipRow(); r != kOk) {
            return r;
        }
    }
    return kOk;
}

// A reader handing the stream out in pieces of random sizes, some of them a single byte.
StreamRead PieceReader(const std::vector<uint8_t>& data, std::mt19937& rng) {
    return [&data, &rng, at = std::size_t{0}](uint8_t* buffer, std::size_t size) mutable {
        const std::size_t most = std::min(size, data.size() - at);
        const std::size_t n = most == 0 ? 0 : 1 + rng() % std::min<std::size_t>(most, 3000);
        std::memcpy(buffer, data.data() + at, n);
        at += n;
        return static_cast<long long>(n);
    };
}

TEST(StreamCheck, WindowedCheckAgreesWithWholeDecoding) {
    std::mt19937 rng(7);
    for (const int width : {65, 1728}) {
        for (const Content content : {Content::Random, Content::Checker}) {
            const Bitmap img = MakeImage(width, 400, content);
            for (const bool lsb : {false, true}) {
                Options o;
                o.scheme = Scheme::T6;
                o.lsbFirst = lsb;
                const std::vector<uint8_t> coded =
                    EncodeImage(img.px.data(), img.width, img.height, img.stride, o);
                // A window of the least size the check takes: it moves many times.
                const std::size_t window = 4 * MaxRowBytes(width);
                ASSERT_GT(coded.size(), window) << width << " " << ContentName(content);
                for (int round = 0; round < 12; ++round) {
                    std::vector<uint8_t> data = coded;
                    if (round % 3 == 1) {
                        data.resize(rng() % data.size());
                    } else if (round % 3 == 2) {
                        data[rng() % data.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
                    }
                    for (const int height : {img.height, img.height + 1}) {
                        EXPECT_EQ(
                            CheckStream(PieceReader(data, rng), width, height, o, nullptr, window),
                            DecodeWhole(data, width, height, o))
                            << width << " " << ContentName(content) << " round " << round;
                    }
                }
            }
        }
    }
}

TEST(StreamCheck, ReadFailuresStopsAndUnusableArguments) {
    Options o;
    o.scheme = Scheme::T6;
    const Bitmap img = MakeImage(64, 50, Content::Random);
    const std::vector<uint8_t> coded =
        EncodeImage(img.px.data(), img.width, img.height, img.stride, o);
    std::mt19937 rng(3);
    EXPECT_EQ(CheckStream(PieceReader(coded, rng), 64, 50, o), kOk);
    EXPECT_EQ(CheckStream([](uint8_t*, std::size_t) { return -1LL; }, 64, 50, o), kReadFailed);
    const std::atomic<bool> stop{true};
    EXPECT_EQ(CheckStream(PieceReader(coded, rng), 64, 50, o, &stop), kStopped);
    EXPECT_EQ(CheckStream(PieceReader(coded, rng), 0, 50, o), kBadArgs);
    Options t4 = o;
    t4.scheme = Scheme::T4OneD;
    EXPECT_EQ(CheckStream(PieceReader(coded, rng), 64, 50, t4), kBadArgs);
}

}  // namespace
