// The record of a regeneration's primitives: which bands it keeps under its cap, what
// reaches a band (wide pens), and a record given up.
#include <gtest/gtest.h>

#include <vector>

#include "engine/BandRecorder.h"

namespace {

// Bands of 100 rows; device row = 999 - toolkit y, so toolkit y = 999 - row.
BandRecorder::Layout Layout(int first, int count, size_t cap, int margin = 0) {
    BandRecorder::Layout l;
    l.flipBase = 999;
    l.bandHeight = 100;
    l.firstBand = first;
    l.bandCount = count;
    l.margin = margin;
    l.capBytes = cap;
    return l;
}

// A horizontal line along device row `row`, repeated.
void Lines(BandRecorder& r, int row, int times) {
    for (int i = 0; i < times; ++i) {
        r.MoveTo(0, 999 - row);
        r.LineTo(50 + i, 999 - row);
    }
}

TEST(BandRecorder, KeepsTheBandsThatFitItsCap) {
    struct Case {
        const char* name;
        int first, count;
        size_t cap;
        int end;
        bool overflowed;
    } cases[] = {
        {"all bands", 0, 10, 1 << 20, 10, false},
        {"from band 3 on", 3, 7, 1 << 20, 10, false},
        // Rows 150 and 450 are busy: the cap holds the first of them, not both.
        {"some bands", 0, 10, 12000, 4, false},
        {"the first band alone is too large", 1, 9, 3000, 1, true},
        {"no room at all", 0, 10, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandRecorder r(Layout(c.first, c.count, c.cap));
        Lines(r, 150, 400);  // band 1
        Lines(r, 450, 400);  // band 4
        Lines(r, 20, 1);     // band 0
        EXPECT_EQ(r.EndBand(), c.end);
        EXPECT_EQ(r.Overflowed(), c.overflowed);
        EXPECT_LE(r.Bytes(), c.cap);
    }
}

TEST(BandRecorder, WidePensReachTheNextBandAndRecordsCanBeGivenUp) {
    // A line on row 99 with a margin of 3 rows reaches band 1 too: a cap that holds one
    // band's copy of many such lines but not two keeps band 0 only.
    BandRecorder narrow(Layout(0, 5, 40000, 0));
    BandRecorder wide(Layout(0, 5, 40000, 3));
    for (BandRecorder* r : {&narrow, &wide}) {
        Lines(*r, 99, 1000);
    }
    EXPECT_EQ(narrow.EndBand(), 5);
    EXPECT_EQ(wide.EndBand(), 1);

    wide.GiveUp();
    EXPECT_TRUE(wide.Overflowed());
    EXPECT_EQ(wide.EndBand(), 0);
    EXPECT_EQ(wide.Bytes(), 0u);
    // Nothing more is kept.
    Lines(wide, 10, 10);
    EXPECT_EQ(wide.Bytes(), 0u);
}

}  // namespace
