// The record of a regeneration's primitives: what reaches each band (wide pens, polygons
// over several bands, colour changes), the same whether the record stays in memory or goes
// on in a temporary file, and a record that has no room is given up.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/BandRecorder.h"
#include "tests/rasterize/RasterizeTestSupport.h"

namespace {

// Bands of 100 rows; device row = 999 - toolkit y, so toolkit y = 999 - row.
BandRecorder::Layout Layout(int first, int count, size_t cap, int margin = 0,
                            const std::string& folder = {}) {
    BandRecorder::Layout l;
    l.flipBase = 999;
    l.bandHeight = 100;
    l.firstBand = first;
    l.bandCount = count;
    l.margin = margin;
    l.capBytes = cap;
    l.spillFolder = folder;
    return l;
}

// The calls a band's replay makes, as text.
class CallList : public BandRecorder::Sink {
public:
    std::vector<std::string> calls;
    void SelectColor(int index) override { calls.push_back("colour " + std::to_string(index)); }
    void MoveTo(int x, int y) override { calls.push_back("move " + Pt(x, y)); }
    void LineTo(int x, int y) override { calls.push_back("line " + Pt(x, y)); }
    void Polygon(const int* points, int count) override {
        std::string s = "polygon";
        for (int i = 0; i < count; ++i) {
            s += " " + Pt(points[2 * i], points[2 * i + 1]);
        }
        calls.push_back(s);
    }
    void Fill(const int* counts, int rings, const int* points, int flags) override {
        std::string s = "fill " + std::to_string(flags);
        for (int r = 0, i = 0; r < rings; ++r) {
            s += " |";
            for (int k = 0; k < counts[r]; ++k, ++i) {
                s += " " + Pt(points[2 * i], points[2 * i + 1]);
            }
        }
        calls.push_back(s);
    }
    void ImageRecords(const unsigned char*, int count) override {
        calls.push_back("image " + std::to_string(count));
    }

private:
    static std::string Pt(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

std::vector<std::string> Replayed(const BandRecorder& r, int band) {
    CallList list;
    r.Replay(band, list);
    return list.calls;
}

TEST(BandRecorder, EachBandReplaysWhatReachesIt) {
    BandRecorder r(Layout(0, 5, 1 << 20, 3));
    r.SelectColor(2);
    r.MoveTo(10, 999 - 50);  // row 50, band 0
    r.LineTo(20, 999 - 50);
    r.LineTo(30, 999 - 150);  // down into band 1
    r.SelectColor(300);       // a colour that is no pen keeps the pen
    r.MoveTo(0, 999 - 298);   // row 298: the pen's margin reaches band 3
    r.LineTo(5, 999 - 298);
    const int triangle[] = {0, 999 - 120, 50, 999 - 380, 90, 999 - 120};
    r.Polygon(0, 2, triangle);  // bands 1 to 3
    // Two rings, one shape, in band 4.
    const int counts[] = {3, 3};
    const int rings[] = {0,  999 - 410, 90, 999 - 410, 45, 999 - 490,
                         30, 999 - 420, 60, 999 - 420, 45, 999 - 450};
    r.Fill(counts, 2, rings, 3);
    EXPECT_FALSE(r.Overflowed());
    EXPECT_EQ(r.EndBand(), 5);
    const std::vector<std::vector<std::string>> expected = {
        {"colour 2", "move 10,949", "line 20,949", "line 30,849"},
        {"colour 2", "move 20,949", "line 30,849", "colour 2", "colour 300",
         "polygon 0,879 50,619 90,879"},
        {"colour 2", "colour 300", "move 0,701", "line 5,701", "polygon 0,879 50,619 90,879"},
        {"colour 2", "colour 300", "move 0,701", "line 5,701", "polygon 0,879 50,619 90,879"},
        {"colour 2", "colour 300", "fill 3 | 0,589 90,589 45,509 | 30,579 60,579 45,549"},
    };
    for (int b = 0; b < 5; ++b) {
        EXPECT_EQ(Replayed(r, b), expected[static_cast<size_t>(b)]) << "band " << b;
    }
}

TEST(BandRecorder, ARecordLargerThanItsMemoryGoesOnInAFileAndReplaysTheSame) {
    rasterize_test::ScratchDir dir("bandrecorder");
    BandRecorder inMemory(Layout(0, 8, size_t{64} << 20));
    BandRecorder spilled(Layout(0, 8, 0));  // in the temp folder, the scratch folder's
    std::mt19937 rng(3);
    for (int i = 0; i < 60000; ++i) {
        const int x = static_cast<int>(rng() % 5000), y = 200 + static_cast<int>(rng() % 800);
        for (BandRecorder* r : {&inMemory, &spilled}) {
            if (i % 1000 == 0) {
                r->SelectColor(1 + i / 1000 % 7);
            }
            if (i % 3 == 0) {
                r->MoveTo(x, y);
            } else {
                r->LineTo(x, y);
            }
        }
    }
    EXPECT_EQ(inMemory.SpilledBytes(), 0u);
    EXPECT_GT(spilled.SpilledBytes(), 100000u);
    EXPECT_LT(spilled.Bytes(), inMemory.Bytes() / 4);
    EXPECT_EQ(dir.TempFiles(), 1);
    for (int b = 0; b < 8; ++b) {
        const std::vector<std::string> calls = Replayed(inMemory, b);
        EXPECT_GT(calls.size(), 3000u);
        EXPECT_TRUE(calls == Replayed(spilled, b)) << "band " << b;
    }
}

TEST(BandRecorder, ARecordWithoutRoomIsGivenUp) {
    rasterize_test::ScratchDir dir("bandrecorder");
    // Memory for a few chunks and no folder to go on in.
    BandRecorder r(Layout(2, 5, 0, 0, dir / "missing"));
    for (int i = 0; i < 100000; ++i) {
        r.MoveTo(i % 1000, 999 - 250);
        r.LineTo(i % 1000 + 7, 999 - 350);
    }
    EXPECT_TRUE(r.Overflowed());
    EXPECT_EQ(r.EndBand(), 2);
    EXPECT_EQ(r.Bytes(), 0u);
    EXPECT_TRUE(Replayed(r, 2).empty());

    // Given up by hand (memory ran out): nothing more is kept.
    BandRecorder given(Layout(0, 5, 1 << 20));
    given.MoveTo(0, 999 - 10);
    given.LineTo(10, 999 - 10);
    given.GiveUp();
    given.MoveTo(0, 999 - 10);
    given.LineTo(10, 999 - 10);
    EXPECT_TRUE(given.Overflowed());
    EXPECT_EQ(given.Bytes(), 0u);
    EXPECT_TRUE(Replayed(given, 0).empty());
}

}  // namespace
