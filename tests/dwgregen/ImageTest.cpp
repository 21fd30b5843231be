// Images: the host hands the file's bytes, regeneration hands back a header and one record
// a row with the row's device start, end, step and pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RegenRecorder.h"
#include "dwgkit/RegenImage.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

void Le(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An uncompressed BMP; rows given top first, each already padded.
std::vector<std::uint8_t> Bmp(int w, int h, int bits, const std::vector<std::uint32_t>& palette,
                              const std::vector<std::vector<std::uint8_t>>& rowsTopFirst) {
    std::vector<std::uint8_t> b{'B', 'M'};
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size());
    Le(b, 0, 4), Le(b, 0, 4), Le(b, offset, 4);
    Le(b, 40, 4), Le(b, static_cast<std::uint32_t>(w), 4), Le(b, static_cast<std::uint32_t>(h), 4);
    Le(b, 1, 2), Le(b, static_cast<std::uint32_t>(bits), 2), Le(b, 0, 4), Le(b, 0, 4);
    Le(b, 2835, 4), Le(b, 2835, 4), Le(b, static_cast<std::uint32_t>(palette.size()), 4);
    Le(b, 0, 4);
    for (auto c : palette)
        Le(b, c, 4);  // 0x00RRGGBB little-endian: blue, green, red, 0
    for (auto it = rowsTopFirst.rbegin(); it != rowsTopFirst.rend(); ++it)
        b.insert(b.end(), it->begin(), it->end());
    return b;
}

std::vector<std::uint8_t> g_file;
std::vector<std::uint8_t> g_records;

struct Row {
    double a0, a1, b0, b1, dx, dy;
    int count;
    std::vector<std::uint8_t> pixels;
};

// Splits the records back up (the test knows the pixel kind and width).
bool Parse(int& w, int& h, int& kind, std::vector<Row>& rows) {
    const auto& r = g_records;
    std::size_t at = 0;
    auto i32 = [&](std::size_t p) {
        std::int32_t v;
        std::memcpy(&v, r.data() + p, 4);
        return v;
    };
    auto f64 = [&](std::size_t p) {
        double v;
        std::memcpy(&v, r.data() + p, 8);
        return v;
    };
    if (r.size() < 16 || i32(0) != kImageTagHeader)
        return false;
    w = i32(4), h = i32(8), kind = i32(12);
    at = 16;
    const std::size_t rowBytes = kind == kImageKindBits ? static_cast<std::size_t>(w + 7) / 8
                                                        : static_cast<std::size_t>(w) * 3;
    while (at < r.size()) {
        if (at + 120 + rowBytes > r.size() || i32(at) != kImageTagRow)
            return false;
        Row row{f64(at + 4),   f64(at + 12),  f64(at + 52),  f64(at + 60),
                f64(at + 104), f64(at + 112), i32(at + 100), {}};
        EXPECT_EQ(f64(at + 4 + 32), 1.0);  // phase
        row.pixels.assign(r.begin() + static_cast<std::ptrdiff_t>(at + 120),
                          r.begin() + static_cast<std::ptrdiff_t>(at + 120 + rowBytes));
        rows.push_back(row);
        at += 120 + rowBytes;
    }
    return true;
}

struct ImageFixture {
    std::unique_ptr<Drawing> d = Drawing::CreateDefault(6);
    Entity* e = nullptr;
    ImageFixture(double w, double h) {
        ImageDef def;
        def.handle = d->allocHandle();
        def.fileName = "pic.bmp";
        def.width = w, def.height = h;
        d->imageDefs.push_back(def);
        e = &AddEntity(*d, kEntImage);
        auto& g = e->as<ImageGeom>();
        g.imageDef = def.handle;
        g.u = {10, 0, 0}, g.v = {0, 10, 0};
        g.width = w, g.height = h;
    }
    void run() {
        g_records.clear();
        RegenCallbacks cb;
        cb.imageFile = [](const char* path, BlockChainRef* result) {
            if (std::strcmp(path, "pic.bmp") != 0 || g_file.empty())
                return;
            *result = std::make_shared<BlockChain>(4096);
            (*result)->openWrite();
            (*result)->write(g_file.data(), g_file.size());
            (*result)->closeWrite();
        };
        cb.imageRow = [](const unsigned char* data, int n) {
            g_records.insert(g_records.end(), data, data + n);
        };
        RegenView v;  // 10 device units a drawing unit
        v.centerX = 50, v.centerY = 50, v.width = 100, v.height = 100;
        v.window[2] = v.window[3] = 1000;
        Regenerate(*d, v, cb, {});
    }
};

TEST(Image, BilevelRowsPlacedOnTheDevice) {
    // 3 x 2: top row white, black, white; bottom row black, white, black.
    g_file = Bmp(3, 2, 1, {0x000000, 0xffffff}, {{0xA0, 0, 0, 0}, {0x40, 0, 0, 0}});
    ImageFixture f(3, 2);
    f.run();
    int w, h, kind;
    std::vector<Row> rows;
    ASSERT_TRUE(Parse(w, h, kind, rows));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(kind, kImageKindBits);
    ASSERT_EQ(rows.size(), 2u);
    // The top-left corner of the image is (0, 20): device (0, 200), a pixel 100 wide.
    EXPECT_DOUBLE_EQ(rows[0].a0, 0);
    EXPECT_DOUBLE_EQ(rows[0].a1, 200);
    EXPECT_DOUBLE_EQ(rows[0].b0, 300);
    EXPECT_DOUBLE_EQ(rows[0].b1, 200);
    EXPECT_DOUBLE_EQ(rows[0].dx, 100);
    EXPECT_DOUBLE_EQ(rows[0].dy, 0);
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_DOUBLE_EQ(rows[1].a1, 100);
    EXPECT_EQ(rows[0].pixels, std::vector<std::uint8_t>{0xA0});
    EXPECT_EQ(rows[1].pixels, std::vector<std::uint8_t>{0x40});

    // Rotated by 90 degrees: rows step along y.
    auto& g = f.e->as<ImageGeom>();
    g.insert = {50, 50, 0};
    g.u = {0, 10, 0}, g.v = {-10, 0, 0};
    f.run();
    rows.clear();
    ASSERT_TRUE(Parse(w, h, kind, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].a0, 300);  // (50 - 20, 50)
    EXPECT_DOUBLE_EQ(rows[0].a1, 500);
    EXPECT_DOUBLE_EQ(rows[0].dx, 0);
    EXPECT_DOUBLE_EQ(rows[0].dy, 100);
    EXPECT_DOUBLE_EQ(rows[1].a0, 400);
}

TEST(Image, ColourRowsAndSizeFromTheEntity) {
    // 2 x 2 at 24 bits, drawn as a 4 x 4 pixel image: each file pixel twice the size.
    g_file = Bmp(2, 2, 24, {}, {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 255, 255, 255, 0, 0}});
    ImageFixture f(4, 4);
    f.run();
    int w, h, kind;
    std::vector<Row> rows;
    ASSERT_TRUE(Parse(w, h, kind, rows));
    EXPECT_EQ(kind, kImageKindRgb);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].dx, 200);
    EXPECT_DOUBLE_EQ(rows[0].a1, 400);
    EXPECT_DOUBLE_EQ(rows[1].a1, 200);
    EXPECT_EQ(rows[0].pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(rows[1].pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255}));
}

TEST(Image, MissingHiddenOrDamagedImagesDrawNothing) {
    ImageFixture f(3, 2);
    g_file.clear();  // the host found no file
    f.run();
    EXPECT_TRUE(g_records.empty());

    const auto good = Bmp(3, 2, 1, {0x000000, 0xffffff}, {{0xA0, 0, 0, 0}, {0x40, 0, 0, 0}});
    for (std::size_t cut : {std::size_t{10}, std::size_t{54}, good.size() - 1}) {
        g_file.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        f.run();
        EXPECT_TRUE(g_records.empty()) << cut;
    }
    auto huge = good;
    huge[18] = 0xff, huge[19] = 0xff, huge[20] = 0xff, huge[21] = 0x7f;  // width claimed huge
    g_file = huge;
    f.run();
    EXPECT_TRUE(g_records.empty());

    g_file = good;
    f.e->as<ImageGeom>().flags = 0;  // not shown
    f.run();
    EXPECT_TRUE(g_records.empty());
}

}  // namespace
